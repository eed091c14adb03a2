#include "updater/update_worker.h"
#include "updater/update_worker_testing.h"

#include <openssl/evp.h>
#include <tinyxml.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/base/case_fold.h"
#include "platform/base/path_text.h"
#include "platform/base/whole_file.h"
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
  // Only a regular file, and only as much of it as it held when it was
  // opened: a file that grows meanwhile still ends.
  const ui::host::OpenedFile file = ui::host::OpenRegularFile(path);
  if (file.fd < 0) return {};
  Sha256 sha;
  const whole_file::Result read =
      whole_file::ReadPieces(whole_file::FromDescriptor(file.fd), file.size, INT64_MAX, 65536,
                             [&sha](const char* bytes, size_t count) { sha.Update(bytes, count); });
  close(file.fd);
  return read.Whole() ? sha.Hex() : std::string();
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
    // A whole version reads "1", not "1.".
    if (!s.empty() && s.back() == '.') s.pop_back();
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

// The list's root element, or nullptr when the list did not arrive whole or
// does not parse. The list's text is released either way.
const TiXmlElement* ParseUpdateList(TiXmlDocument& doc, std::string& list, bool list_ok) {
  // Nesting is checked first: the parser follows it by recursion.
  if (list_ok && !xml_nesting::Within(list)) list_ok = false;
  if (list_ok) doc.Parse(xml_nesting::PaddedForParser(list).c_str());
  list.clear();
  list.shrink_to_fit();
  if (!list_ok || doc.Error()) return nullptr;
  const TiXmlElement* root = doc.FirstChildElement("update");
  return root ? root : doc.FirstChildElement("updater");
}

namespace {

// Opens with open() until it works, asking whether to retry after each
// failure; nullptr once the user declines or cancels.
template <typename OpenFn>
net::Handle* OpenWithRetry(cProgressDialog& dialog, const std::atomic<bool>& stop, OpenFn open) {
  net::Handle* handle = nullptr;
  while (!(handle = open())) {
    if (stop || dialog.Ask(getString("UPDATE_CONNECTIONFAILD_RETRY"), ui::BoxKind::RetryCancel) != ui::IDRETRY)
      return nullptr;
  }
  return handle;
}

// Reads the update list, whole, into memory and closes the request. false
// when a read failed or the list is larger than it may be.
bool ReadList(cProgressDialog& dialog, net::Handle* request, std::string& list) {
  dialog.Busy(false);
  int64_t size = GetContentLength(request);
  dialog.SetRange(static_cast<uint32_t>(size > 0 && size <= UINT32_MAX ? size : 0));
  dialog.SetPos(0);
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
  return list_ok;
}

int ReportNoNewUpdate(cProgressDialog& dialog, net::Handle* session) {
  dialog.Busy(false);
  dialog.ShowBar(false);
  dialog.AddStatus("UPDATE_NONEWUPDATE");
  Settings().state = kUpdateNoNew;
  return Finish(dialog, session);
}

std::string g_package_file_at;  // set by tests while no update runs

// The package's temporary file: one without a name in the temporary
// folder, so nothing of it stays there whatever ends the program, a kill
// included. nullptr when it could not be made.
FILE* OpenPackageFile(int* error) {
  const int fd = g_package_file_at.empty() ? ui::host::CreateNamelessFile(ui::host::TempFolder())
                                            : open(g_package_file_at.c_str(), O_RDWR | O_CLOEXEC);
  FILE* file = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  *error = file ? 0 : errno;
  if (!file && fd >= 0) close(fd);
  return file;
}

// What the user is told when the package cannot be kept on this machine
// ("%FILE%": the temporary folder and what was wrong).
constexpr const char* kTempNotMadeId = "UPDATE_TEMPNOTMADE";
constexpr const char* kTempNotMadeText = "No temporary file for the update can be made in %FILE%";
constexpr const char* kTempNotWrittenId = "UPDATE_TEMPNOTWRITTEN";
constexpr const char* kTempNotWrittenText = "The update cannot be written to its temporary file in %FILE%";

std::string TempFolderAnd(int error) { return ui::host::TempFolder() + ": " + std::strerror(error != 0 ? error : EIO); }

// An update that cannot be written on this machine: said, and counted as
// such for the program's exit status.
int SaveError(cProgressDialog& dialog, net::Handle* session, net::Handle* request) {
  Settings().not_saved = true;
  dialog.AddStatus("UPDATE_SAVEERROR");
  net::NetClose(request);
  return Finish(dialog, session);
}

struct Download {
  bool read_ok = true;
  bool write_ok = true;
  int write_error = 0;  // errno of the write that failed
  int64_t received = 0;
  std::string sha256;  // of the bytes received, when asked for
};

// Copies the package from request to out chunk by chunk, moving the bar by
// the share of size received, then closes the request; out stays open,
// written out.
Download DownloadPackage(cProgressDialog& dialog, net::Handle* request, FILE* out, int64_t size, bool hash) {
  dialog.AddStatus("UPDATE_DOWNLOAD");
  dialog.SetRange(kDownloadRange);
  dialog.SetPos(0);
  Sha256 sha;
  Download d;
  char chunk[kChunk];
  for (;;) {
    uint32_t got = 0;
    if (!net::NetReadFile(request, chunk, kChunk, &got)) {
      d.read_ok = false;
      break;
    }
    if (got == 0) break;
    if (std::fwrite(chunk, 1, got, out) != got) {
      d.write_ok = false;
      d.write_error = errno;
      break;
    }
    if (hash) sha.Update(chunk, got);
    d.received += got;
    if (size > 0) {
      double share = static_cast<double>(d.received) / static_cast<double>(size);
      if (share > 1.0) share = 1.0;
      dialog.SetPos(static_cast<uint32_t>(share * kDownloadRange));
    }
  }
  if (std::fflush(out) != 0 && d.write_ok) {
    d.write_ok = false;
    d.write_error = errno;
  }
  net::NetClose(request);
  if (hash) d.sha256 = sha.Hex();
  return d;
}

// What the user is told of a package the zip reader refused.
constexpr const char* kPackageDamagedId = "UPDATE_PACKAGEDAMAGED";
constexpr const char* kPackageDamagedText = "The update package is damaged and was not installed: %FILE%";

// The name a package goes by: the last step of its address.
std::string PackageName(const std::string& address) {
  std::string path = address.substr(0, address.find_first_of("?#"));
  const size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? address : name;
}

// Unpacks the downloaded package into install. A package the zip reader
// refuses (not an archive, or one whose parts disagree) installs nothing;
// damage then says what the reader found. The button stays Cancel
// meanwhile: cancelling takes effect between entries, and takes back what
// was unpacked.
PackageResult UnpackPackage(cProgressDialog& dialog, FILE* package, const std::string& install,
                            const std::atomic<bool>& stop, std::string* damage) {
  ZipSetProgressWindow(&dialog);
  ZipHandle* archive = std::fseek(package, 0, SEEK_SET) == 0 ? ZipOpenFromHandle(package, nullptr) : nullptr;
  if (!archive) {
    // Two entries of one name are said as the install says them when they
    // differ in spelling only; the reader refuses an exact pair itself.
    if (const std::string twice = ZipLastNameGivenTwice(); !twice.empty()) {
      dialog.AddLine(NamedText(kTwiceId, kTwiceText, twice));
    } else {
      *damage = ZipLastLibraryText();
    }
    ZipSetProgressWindow(nullptr);
    return PackageResult::Damaged;
  }
  ZipSetBaseFolder(archive, install.c_str());
  const PackageResult result = InstallPackage(archive, install, dialog, stop, damage);
  ZipClose(archive);
  ZipSetProgressWindow(nullptr);
  return result;
}

// Checks the downloaded package and unpacks it; an update that did not
// unpack whole is not installed: the install stays as it was, the version
// stays and nothing is started.
int InstallDownload(cProgressDialog& dialog, net::Handle* session, const TiXmlElement& chosen,
                    const std::string& address, FILE* package, const std::string& install,
                    const std::atomic<bool>& stop) {
  std::string damage;
  const PackageResult result = UnpackPackage(dialog, package, install, stop, &damage);
  std::fclose(package);
  if (result == PackageResult::Cancelled) return Abort(dialog, session);
  dialog.ShowBar(false);
  if (result != PackageResult::Installed) {
    if (!damage.empty())
      dialog.AddLine(NamedText(kPackageDamagedId, kPackageDamagedText, PackageName(address) + ": " + damage));
    if (result == PackageResult::NotSaved) return SaveError(dialog, session, nullptr);
    dialog.AddStatus(result == PackageResult::Damaged ? "UPDATE_DOWNLOADERROR" : "UPDATE_SAVEERROR");
    return Finish(dialog, session);
  }
  dialog.AddStatus("UPDATE_COMPLETE");
  UpdaterSettings& s = Settings();
  s.state = kUpdateInstalled;
  s.current_version = s.target_version;
  if (const char* readme = TextOf(chosen.FirstChildElement("readmefile"))) s.readme_file = readme;
  if (const char* run = TextOf(chosen.FirstChildElement("runafterupdate"))) s.run_after_update = run;
  return Finish(dialog, session);
}

// Asks, downloads the chosen update's package into a temporary file and
// installs it when it arrived whole.
int FetchAndInstall(cProgressDialog& dialog, net::Handle* session, const TiXmlElement& chosen,
                    const std::atomic<bool>& stop) {
  const UpdaterSettings& s = Settings();
  const TiXmlElement* updatefile = chosen.FirstChildElement("updatefile");
  const char* address = TextOf(updatefile);
  const char* expected_sha = updatefile ? updatefile->Attribute("sha256") : nullptr;
  dialog.AddStatus("UPDATE_FOUND");
  net::Handle* request = address ? net::NetOpenUrl(session, address, &stop) : nullptr;
  if (!request) {
    dialog.AddStatus("UPDATE_DOWNLOADERROR");
    return Finish(dialog, session);
  }

  // Without an install folder nothing is unpacked anywhere.
  const std::string install = InstallFolder();
  if (install.empty()) return SaveError(dialog, session, request);

  dialog.Busy(false);
  // The package goes to disk through a buffer of whole blocks, which lives
  // as long as the file is open.
  std::vector<char> out_buffer(kWriteBuffer);
  int error = 0;
  FILE* out = OpenPackageFile(&error);
  if (!out) {
    dialog.AddLine(NamedText(kTempNotMadeId, kTempNotMadeText, TempFolderAnd(error)));
    return SaveError(dialog, session, request);
  }
  std::setvbuf(out, out_buffer.data(), _IOFBF, out_buffer.size());

  const int64_t size = GetContentLength(request);
  if (dialog.Ask(DownloadQuestion(s.product_title, s.current_version, s.target_version, size),
                 ui::BoxKind::YesNoInformation) != ui::IDYES) {
    std::fclose(out);
    dialog.AddStatus("UPDATE_USERABORT");
    net::NetClose(request);
    return Finish(dialog, session);
  }

  const Download download = DownloadPackage(dialog, request, out, size, expected_sha != nullptr);
  // Only a package that arrived whole, and matches its checksum when the
  // list gives one, is unpacked.
  bool complete = download.read_ok && !stop && (size <= 0 || download.received == size);
  if (complete && expected_sha && case_fold::AsciiLower(expected_sha) != download.sha256) complete = false;
  if (stop) {
    std::fclose(out);
    return Abort(dialog, session);
  }
  if (!download.write_ok || !complete) {
    std::fclose(out);
    if (!download.write_ok) {
      dialog.AddLine(NamedText(kTempNotWrittenId, kTempNotWrittenText, TempFolderAnd(download.write_error)));
      return SaveError(dialog, session, nullptr);
    }
    dialog.AddStatus("UPDATE_DOWNLOADERROR");
    return Finish(dialog, session);
  }
  return InstallDownload(dialog, session, chosen, address, out, install, stop);
}

}  // namespace

int UpdateWorker(cProgressDialog& dialog, const std::atomic<bool>& stop) {
  UpdaterSettings& s = Settings();
  dialog.Busy(true);
  dialog.AddStatus("UPDATE_CONNECTING");
  net::Handle* session = OpenWithRetry(dialog, stop, [&] { return net::NetOpen(s.product_title); });
  if (!session) return Abort(dialog, nullptr);
  dialog.AddStatus("UPDATE_CONNECTIONESTABLISHED");

  net::Handle* request =
      OpenWithRetry(dialog, stop, [&] { return net::NetOpenUrl(session, s.update_list_address, &stop); });
  if (!request) return Abort(dialog, session);
  std::string list;
  const bool list_ok = ReadList(dialog, request, list);
  if (stop) return Abort(dialog, session);
  dialog.Busy(true);
  dialog.AddStatus("UPDATE_PROCESSINGLIST");

  TiXmlDocument doc;
  const TiXmlElement* root = ParseUpdateList(doc, list, list_ok);
  if (!root) {
    dialog.AddStatus("UPDATE_PROCESSINGERROR");
    return Finish(dialog, session);
  }

  float target = s.target_version;
  const TiXmlElement* chosen = ChooseUpdate(root, s.product_title, s.current_version, &target);
  if (!chosen) return ReportNoNewUpdate(dialog, session);
  s.target_version = target;
  return FetchAndInstall(dialog, session, *chosen, stop);
}

void update_worker_test::PackageFileAt(const std::string& path) { g_package_file_at = path; }
