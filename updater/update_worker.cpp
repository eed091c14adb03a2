#include "updater/update_worker.h"

#include <openssl/evp.h>
#include <tinyxml.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/base/case_fold.h"
#include "platform/base/path_text.h"
#include "platform/base/xml_nesting.h"
#include "platform/net/internet.h"
#include "platform/ui/host.h"
#include "updater/package_install.h"
#include "updater/progress_dialog.h"
#include "updater/updater_data.h"
#include "updater/zip_archive.h"

namespace {

constexpr size_t kListLimit = 1048576;  // the list with its terminator
constexpr uint32_t kChunk = 1024;
constexpr uint32_t kDownloadRange = 32767;
constexpr size_t kWriteBuffer = 262144;

const char* TextOf(const TiXmlElement* e) {
  if (!e) return nullptr;
  const char* t = e->GetText();
  return (t && *t) ? t : nullptr;
}

void FinishButton(cProgressDialog& dialog) {
  dialog.EnableButton(true);
  dialog.SetButton(getString("NEXT"), cProgressDialog::kButtonNext);
}

int Abort(cProgressDialog& dialog, net::Handle* session) {
  dialog.Busy(false);
  dialog.ShowBar(false);
  // The line goes first: once the button reads Next the dialog may close.
  dialog.AddStatus("UPDATE_USERABORT");
  FinishButton(dialog);
  net::NetClose(session);
  return 0;
}

int Finish(cProgressDialog& dialog, net::Handle* session) {
  dialog.Busy(false);
  net::NetClose(session);
  FinishButton(dialog);
  return 0;
}

// Hashes the package as it is written.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new()) {
    if (ctx_ && EVP_DigestInit_ex(ctx_, EVP_sha256(), nullptr) != 1) {
      EVP_MD_CTX_free(ctx_);
      ctx_ = nullptr;
    }
  }
  ~Sha256() { EVP_MD_CTX_free(ctx_); }
  void Update(const void* data, size_t size) {
    if (ctx_) EVP_DigestUpdate(ctx_, data, size);
  }
  std::string Hex() {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (!ctx_ || EVP_DigestFinal_ex(ctx_, digest, &len) != 1) return {};
    static const char* kHex = "0123456789abcdef";
    std::string out;
    for (unsigned i = 0; i < len; ++i) {
      out += kHex[digest[i] >> 4];
      out += kHex[digest[i] & 15];
    }
    return out;
  }

 private:
  EVP_MD_CTX* ctx_;
};

}  // namespace

std::string FileSha256(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return {};
  Sha256 sha;
  std::vector<char> buf(65536);
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0) sha.Update(buf.data(), n);
  bool bad = std::ferror(f) != 0;
  std::fclose(f);
  return bad ? std::string() : sha.Hex();
}

const TiXmlElement* ChooseUpdate(const TiXmlElement* root, const std::string& product_title, float current_version,
                                 float* target_version) {
  float best = -1.0f;
  const TiXmlElement* chosen = nullptr;
  const char* chosen_to = nullptr;
  for (const TiXmlElement* p = root->FirstChildElement("product"); p; p = p->NextSiblingElement("product")) {
    const char* title = TextOf(p->FirstChildElement("title"));
    if (!title || CompareTextNoCase(title, product_title) != 0) continue;
    const TiXmlElement* version = p->FirstChildElement("version");
    const TiXmlElement* from = version ? version->FirstChildElement("from") : nullptr;
    if (!from) continue;
    const char* from_text = TextOf(from);
    float f = static_cast<float>(std::atof(from_text ? from_text : ""));
    if ((f == current_version || f == 0.0f) && f > best) {
      best = f;
      chosen = p;
      chosen_to = TextOf(version->FirstChildElement("to"));
    }
  }
  // Only the chosen product's own "to" counts, never one of a candidate it beat.
  if (chosen_to) *target_version = static_cast<float>(std::atof(chosen_to));
  return chosen;
}

std::string FormatVersion(float version) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%f", static_cast<double>(version));
  std::string s = buf;
  if (s.find('.') != std::string::npos) {
    while (!s.empty() && s.back() == '0') s.pop_back();
  }
  return s;
}

std::string FormatSize(int64_t bytes) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(bytes) / 1048576.0);
  return buf;
}

std::string DownloadQuestion(const std::string& product, float from, float to, int64_t size) {
  std::string q = getString("UPDATE_ACCEPT");
  strReplace(q, "%PRODUCT%", product);
  strReplace(q, "%VERSIONFROM%", FormatVersion(from));
  strReplace(q, "%VERSIONTO%", FormatVersion(to));
  strReplace(q, "%FILESIZE%", FormatSize(size));
  return q;
}

int64_t GetContentLength(net::Handle* request) {
  char text[32];
  if (!net::NetQueryContentLength(request, text, sizeof text)) return 0;
  return std::atol(text);
}

bool CreateDirectoryRecursive(const std::string& raw) {
  std::string path = path_text::ToSlashes(raw);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return true;
  size_t cut = path.rfind('/');
  if (cut != std::string::npos && cut > 0) {
    if (!CreateDirectoryRecursive(path.substr(0, cut))) return false;
  }
  if (!std::filesystem::create_directory(path, ec)) return false;
  Settings().created_folders.push_back(path);
  return true;
}

int UpdateWorker(cProgressDialog& dialog, const std::atomic<bool>& stop) {
  UpdaterSettings& s = Settings();
  dialog.Busy(true);
  dialog.AddStatus("UPDATE_CONNECTING");

  net::Handle* session = nullptr;
  while (!(session = net::NetOpen(s.product_title))) {
    if (stop || dialog.Ask(getString("UPDATE_CONNECTIONFAILD_RETRY"), ui::BoxKind::RetryCancel) != ui::IDRETRY)
      return Abort(dialog, nullptr);
  }
  dialog.AddStatus("UPDATE_CONNECTIONESTABLISHED");

  net::Handle* request = nullptr;
  while (!(request = net::NetOpenUrl(session, s.update_list_address, &stop))) {
    if (stop || dialog.Ask(getString("UPDATE_CONNECTIONFAILD_RETRY"), ui::BoxKind::RetryCancel) != ui::IDRETRY)
      return Abort(dialog, session);
  }

  // The list, whole, in memory.
  dialog.Busy(false);
  int64_t size = GetContentLength(request);
  dialog.SetRange(static_cast<uint32_t>(size > 0 && size <= UINT32_MAX ? size : 0));
  dialog.SetPos(0);
  std::string list;
  bool list_ok = true;
  char chunk[kChunk];
  for (;;) {
    uint32_t got = 0;
    if (!net::NetReadFile(request, chunk, kChunk, &got)) {
      list_ok = false;
      break;
    }
    if (got == 0) break;
    if (list.size() + got > kListLimit - 1) {  // larger than the list may be
      list_ok = false;
      break;
    }
    list.append(chunk, got);
    dialog.SetPos(static_cast<uint32_t>(list.size()));
  }
  net::NetClose(request);
  if (stop) return Abort(dialog, session);
  dialog.Busy(true);
  dialog.AddStatus("UPDATE_PROCESSINGLIST");

  TiXmlDocument doc;
  // Nesting is checked first: the parser follows it by recursion.
  if (list_ok && !xml_nesting::Within(list)) list_ok = false;
  if (list_ok) doc.Parse(list.c_str());
  list.clear();
  list.shrink_to_fit();
  const TiXmlElement* root = nullptr;
  if (list_ok && !doc.Error()) {
    root = doc.FirstChildElement("update");
    if (!root) root = doc.FirstChildElement("updater");
  }
  if (!root) {
    dialog.AddStatus("UPDATE_PROCESSINGERROR");
    return Finish(dialog, session);
  }

  float target = s.target_version;
  const TiXmlElement* chosen = ChooseUpdate(root, s.product_title, s.current_version, &target);
  if (!chosen) {
    dialog.Busy(false);
    dialog.ShowBar(false);
    dialog.AddStatus("UPDATE_NONEWUPDATE");
    s.state = kUpdateNoNew;
    return Finish(dialog, session);
  }
  s.target_version = target;

  const TiXmlElement* updatefile = chosen->FirstChildElement("updatefile");
  const char* address = TextOf(updatefile);
  const char* expected_sha = updatefile ? updatefile->Attribute("sha256") : nullptr;
  dialog.AddStatus("UPDATE_FOUND");
  request = address ? net::NetOpenUrl(session, address, &stop) : nullptr;
  if (!request) {
    dialog.AddStatus("UPDATE_DOWNLOADERROR");
    return Finish(dialog, session);
  }

  // Without an install folder nothing is unpacked anywhere.
  const std::string install = InstallFolder();
  if (install.empty()) {
    dialog.AddStatus("UPDATE_SAVEERROR");
    net::NetClose(request);
    return Finish(dialog, session);
  }

  dialog.Busy(false);
  ui::host::TempFile temp = ui::host::CreateTempFile(ui::host::TempFolder(), "inst");
  FILE* out = temp.fd >= 0 ? fdopen(temp.fd, "wb") : nullptr;
  if (!out) {
    if (temp.fd >= 0) {
      close(temp.fd);
      std::remove(temp.path.c_str());
    }
    dialog.AddStatus("UPDATE_SAVEERROR");
    net::NetClose(request);
    return Finish(dialog, session);
  }

  size = GetContentLength(request);
  if (dialog.Ask(DownloadQuestion(s.product_title, s.current_version, s.target_version, size),
                 ui::BoxKind::YesNoInformation) != ui::IDYES) {
    std::fclose(out);
    std::remove(temp.path.c_str());
    dialog.AddStatus("UPDATE_USERABORT");
    net::NetClose(request);
    return Finish(dialog, session);
  }

  // The package goes to disk chunk by chunk, through a buffer of whole
  // blocks.
  std::vector<char> out_buffer(kWriteBuffer);
  std::setvbuf(out, out_buffer.data(), _IOFBF, out_buffer.size());
  dialog.AddStatus("UPDATE_DOWNLOAD");
  dialog.SetRange(kDownloadRange);
  dialog.SetPos(0);
  Sha256 sha;
  int64_t received = 0;
  bool read_ok = true, write_ok = true;
  for (;;) {
    uint32_t got = 0;
    if (!net::NetReadFile(request, chunk, kChunk, &got)) {
      read_ok = false;
      break;
    }
    if (got == 0) break;
    if (std::fwrite(chunk, 1, got, out) != got) {
      write_ok = false;
      break;
    }
    if (expected_sha) sha.Update(chunk, got);
    received += got;
    if (size > 0) {
      double share = static_cast<double>(received) / static_cast<double>(size);
      if (share > 1.0) share = 1.0;
      dialog.SetPos(static_cast<uint32_t>(share * kDownloadRange));
    }
  }
  if (std::fclose(out) != 0) write_ok = false;
  net::NetClose(request);

  // Only a package that arrived whole, and matches its checksum when the
  // list gives one, is unpacked.
  bool complete = read_ok && !stop && (size <= 0 || received == size);
  if (complete && expected_sha && case_fold::AsciiLower(expected_sha) != sha.Hex()) complete = false;
  if (stop) {
    std::remove(temp.path.c_str());
    return Abort(dialog, session);
  }
  if (!write_ok || !complete) {
    std::remove(temp.path.c_str());
    dialog.AddStatus(write_ok ? "UPDATE_DOWNLOADERROR" : "UPDATE_SAVEERROR");
    return Finish(dialog, session);
  }

  // The button stays Cancel while the package is unpacked: cancelling takes
  // effect between entries, and takes back what was unpacked.
  ZipSetProgressWindow(&dialog);
  ZipHandle* archive = ZipOpenFromFile(temp.path.c_str(), nullptr);
  if (!archive) {
    ZipSetProgressWindow(nullptr);
    std::remove(temp.path.c_str());
    dialog.AddStatus("UPDATE_DOWNLOADERROR");
    return Finish(dialog, session);
  }
  ZipSetBaseFolder(archive, install.c_str());
  const PackageResult result = InstallPackage(archive, install, dialog, stop);
  ZipClose(archive);
  ZipSetProgressWindow(nullptr);
  std::remove(temp.path.c_str());
  if (result == PackageResult::Cancelled) return Abort(dialog, session);
  dialog.ShowBar(false);
  // An update that did not unpack whole is not installed: the install stays
  // as it was, the version stays and nothing is started.
  if (result != PackageResult::Installed) {
    dialog.AddStatus(result == PackageResult::Damaged ? "UPDATE_DOWNLOADERROR" : "UPDATE_SAVEERROR");
    return Finish(dialog, session);
  }
  dialog.AddStatus("UPDATE_COMPLETE");
  s.state = kUpdateInstalled;
  s.current_version = s.target_version;
  if (const char* readme = TextOf(chosen->FirstChildElement("readmefile"))) s.readme_file = readme;
  if (const char* run = TextOf(chosen->FirstChildElement("runafterupdate"))) s.run_after_update = run;
  return Finish(dialog, session);
}
