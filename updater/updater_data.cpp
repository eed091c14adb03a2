#include "updater/updater_data.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <tinyxml.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "platform/base/aside_name.h"
#include "platform/base/case_fold.h"
#include "platform/base/file_write.h"
#include "platform/base/xml_nesting.h"
#include "platform/ui/host.h"
#include "updater/updater_data_testing.h"

namespace {

const std::string kUnknownId = "<unknown id>";

const char* TextOf(const TiXmlElement* e) {
  if (!e) return "";
  const char* t = e->GetText();
  return t ? t : "";
}

// More than any updater.xml or uninst.xml holds: the language texts of
// every dialog come to a few KiB, and a record lists each file of the
// install once per update that brought it.
constexpr uint64_t kSettingsFileLimit = uint64_t{4} << 20;
constexpr uint64_t kUninstFileLimit = uint64_t{32} << 20;

std::mutex g_fail_replace_lock;
std::string g_fail_replace_of;  // the end of the names whose replace fails
int g_fail_replace_with = 0;

int ReplaceFault(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_fail_replace_lock);
  if (g_fail_replace_with == 0 || path.size() < g_fail_replace_of.size()) return 0;
  return path.compare(path.size() - g_fail_replace_of.size(), std::string::npos, g_fail_replace_of) == 0
             ? g_fail_replace_with
             : 0;
}

// Parses text as TinyXML's LoadFile would parse a file of these bytes:
// line ends become LF, and the text ends at its first NUL.
void ParseAsFile(TiXmlDocument& doc, const std::string& raw) {
  std::string text = raw.substr(0, raw.find('\0'));
  strReplace(text, "\r\n", "\n");
  strReplace(text, "\r", "\n");
  doc.Parse(xml_nesting::PaddedForParser(text).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
}

// Writes bytes to a new file beside path and moves it over path only once
// it is complete. false, with why naming path and what failed, when the old
// file stays. Nothing is flushed: the next update rewrites both files.
bool ReplaceFileWith(const std::string& path, const std::string& bytes, std::string* why) {
  file_write::Options options;
  options.flush = false;
  file_write::WholeFile file;
  if (!file.Begin(path.c_str(), options) || !file.Write(bytes.data(), bytes.size())) {
    *why = path + " cannot be written: " + std::strerror(errno);
    return false;
  }
  // The new file keeps the old one's permissions (a new one gets the usual).
  struct stat old;
  const bool had = ::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  ::fchmod(file.Fd(), had ? old.st_mode & 07777 : 0644);
  if (const int fault = ReplaceFault(path)) {
    *why = path + " cannot be replaced: " + std::strerror(fault);
    return false;
  }
  if (file.Commit()) return true;
  *why = path + (file.Failed() == file_write::Step::kMove ? " cannot be replaced: " : " cannot be written: ") +
         std::strerror(file.Error());
  return false;
}

std::string JoinInstallPath(const std::string& name) {
  const std::string base = InstallFolder();
  if (base.empty()) return name;
  return base + "/" + name;
}

}  // namespace

std::string InstallFolder() {
  const std::string& path = Settings().install_path;
  if (!path.empty()) return path;
  std::error_code ec;
  std::string here = std::filesystem::current_path(ec).string();
  return ec ? std::string() : here;
}

int CompareTextNoCase(std::string_view a, std::string_view b) { return case_fold::CompareCp1252NoCase(a, b); }

namespace updater_detail {
int _cmpLangData(const LangData& a, const LangData& b) { return CompareTextNoCase(a.id, b.id); }
}  // namespace updater_detail

void strReplace(std::string& text, std::string_view find, std::string_view replacement) {
  if (find.empty()) return;
  std::string out;
  size_t pos = 0;
  for (;;) {
    size_t hit = text.find(find, pos);
    if (hit == std::string::npos) break;
    out.append(text, pos, hit - pos);
    out.append(replacement);
    pos = hit + find.size();
  }
  out.append(text, pos, std::string::npos);
  text = std::move(out);
}

std::string DecodeUpdaterText(std::string_view text) {
  std::string s(text);
  strReplace(s, "\\n ", "\r\n");
  strReplace(s, "\\n", "\r\n");
  strReplace(s, "\\t", "\t");
  return s;
}

std::string EscapeUpdaterText(std::string_view text) {
  std::string s(text);
  strReplace(s, "\r\n", "\\n");
  strReplace(s, "\t", "\\t");
  strReplace(s, "&", "&amp;");
  strReplace(s, "<", "&lt;");
  return s;
}

std::string EscapeXmlValue(std::string_view text, bool in_attribute) {
  std::string s(text);
  strReplace(s, "&", "&amp;");
  strReplace(s, "<", "&lt;");
  if (in_attribute) strReplace(s, "\"", "&quot;");
  return s;
}

bool LoadUpdaterData(const std::string& path, std::string* why) {
  std::string reason;
  if (!why) why = &reason;
  why->clear();
  // Read whole first, and only from a regular file of a size a settings
  // file can have: a pipe would hold the updater for ever, a device or a
  // folder answer with no end. The parser follows nesting by recursion, so
  // a file of nested tags would run it off the stack.
  std::string text;
  if (ui::host::ReadRegularFile(path, kSettingsFileLimit, &text, why) != ui::host::ReadResult::kRead) {
    *why = path + " " + *why;
    return false;
  }
  if (!xml_nesting::Within(text)) {
    *why = path + " is not XML the updater reads: its elements nest more than " +
           std::to_string(xml_nesting::kMaxDepth) + " deep";
    return false;
  }
  TiXmlDocument doc;
  ParseAsFile(doc, text);
  if (doc.Error()) {
    *why = path + " is not XML the updater reads: " + doc.ErrorDesc();
    if (doc.ErrorRow() > 0) {
      *why += " (line " + std::to_string(doc.ErrorRow()) + ", column " + std::to_string(doc.ErrorCol()) + ")";
    }
    return false;
  }
  UpdaterSettings& s = Settings();
  const TiXmlElement* root = doc.FirstChildElement("updater");
  if (!root) return true;
  if (const TiXmlElement* product = root->FirstChildElement("product")) {
    s.product_title = TextOf(product->FirstChildElement("title"));
    s.current_version = static_cast<float>(std::atof(TextOf(product->FirstChildElement("version"))));
    s.update_list_address = TextOf(product->FirstChildElement("updatefile"));
    s.install_path = TextOf(product->FirstChildElement("installpath"));
  }
  // An update whose list names no "to" version keeps the installed one.
  s.target_version = s.current_version;
  s.language.clear();
  if (const TiXmlElement* language = root->FirstChildElement("language")) {
    for (const TiXmlElement* e = language->FirstChildElement("string"); e; e = e->NextSiblingElement("string")) {
      const char* id = e->Attribute("id");
      s.language.push_back({id ? id : "", DecodeUpdaterText(TextOf(e))});
    }
  }
  std::stable_sort(s.language.begin(), s.language.end(),
                   [](const LangData& a, const LangData& b) { return updater_detail::_cmpLangData(a, b) < 0; });
  return true;
}

const std::string& getString(std::string_view id) {
  const auto& table = Settings().language;
  auto it = std::lower_bound(table.begin(), table.end(), id,
                             [](const LangData& d, std::string_view key) { return CompareTextNoCase(d.id, key) < 0; });
  if (it == table.end() || CompareTextNoCase(it->id, id) != 0) return kUnknownId;
  return it->text;
}

std::string NamedText(std::string_view id, std::string_view built_in, std::string_view file) {
  const std::string& own = getString(id);
  std::string text = &own == &kUnknownId ? std::string(built_in) : own;
  strReplace(text, "%FILE%", file);
  return text;
}

void setText(std::string& control_text) {
  std::string id = control_text.substr(0, 63);
  control_text = getString(id);
}

void setText(std::string& control_text, std::string_view id) { control_text = getString(id); }

std::string FormatUpdaterData() {
  const UpdaterSettings& s = Settings();
  // Every line ends with CR LF; no line has a length limit.
  std::string out;
  auto line = [&](std::string_view l) {
    out.append(l);
    out.append("\r\n");
  };
  char version[64];
  std::snprintf(version, sizeof version, "%f", static_cast<double>(s.target_version));
  line("<updater>");
  line("\t<product>");
  line("\t\t<title>" + EscapeUpdaterText(s.product_title) + "</title>");
  line(std::string("\t\t<version>") + version + "</version>");
  line("\t\t<updatefile>" + EscapeXmlValue(s.update_list_address, false) + "</updatefile>");
  line("\t\t<installpath>" + EscapeXmlValue(s.install_path, false) + "</installpath>");
  line("\t</product>");
  line("");
  line("");
  line("\t<language>");
  for (const LangData& d : s.language) {
    line("\t\t<string id=\"" + EscapeXmlValue(d.id, true) + "\">" + EscapeUpdaterText(d.text) + "</string>");
  }
  line("\t</language>");
  line("</updater>");
  return out;
}

bool SaveUpdaterData(std::string* why) {
  std::string reason;
  if (!why) why = &reason;
  why->clear();
  const std::string bytes = FormatUpdaterData();
  return ReplaceFileWith(JoinInstallPath("updater.xml"), bytes, why);
}

void AddUninstallFileEntry(TiXmlElement* entries, const std::string& path) {
  TiXmlElement entry("entry");
  entry.SetAttribute("type", "file");
  entry.InsertEndChild(TiXmlText(path.c_str()));
  entries->InsertEndChild(entry);
}

void AddUninstallFolderEntry(TiXmlElement* entries, const std::string& path) {
  TiXmlElement entry("entry");
  entry.SetAttribute("type", "folder");
  entry.InsertEndChild(TiXmlText(path.c_str()));
  entries->InsertEndChild(entry);
}

bool AppendUninstallEntries(const std::string& raw, const std::vector<std::string>& files,
                            const std::vector<std::string>& folders, std::string* out) {
  // The parser follows nesting by recursion: a deeply nested file is no record.
  if (!xml_nesting::Within(raw)) return false;
  // Line ends as reading the file would give them.
  std::string text = raw;
  strReplace(text, "\r\n", "\n");
  strReplace(text, "\r", "\n");
  TiXmlDocument doc;
  // The entries are paths: read them as they stand, runs of blanks and all.
  // The setting is process-wide, so it is put back for every other reader.
  const bool condensed = TiXmlBase::IsWhiteSpaceCondensed();
  TiXmlBase::SetCondenseWhiteSpace(false);
  doc.Parse(xml_nesting::PaddedForParser(text).c_str(), nullptr, TIXML_DEFAULT_ENCODING);
  TiXmlBase::SetCondenseWhiteSpace(condensed);
  if (doc.Error()) return false;
  TiXmlElement* root = doc.FirstChildElement("uninst");
  TiXmlElement* entries = root ? root->FirstChildElement("entries") : nullptr;
  if (!entries) return false;
  for (const auto& f : files) AddUninstallFileEntry(entries, f);
  for (const auto& d : folders) AddUninstallFolderEntry(entries, d);
  // TinyXML's own file printing: the layout the uninstaller's file always had,
  // a byte-order mark included when the file came with one.
  char* buffer = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&buffer, &size);
  if (!f) return false;
  const bool printed = doc.SaveFile(f);
  const bool closed = std::fclose(f) == 0;
  if (printed && closed) out->assign(buffer, size);
  std::free(buffer);
  return printed && closed;
}

namespace {

// Keeps a copy of a damaged file's bytes beside it, named as the game names
// its damaged files: "<file>.bad", then ".bad.1", ".bad.2" and on, the first
// name not yet taken, so nothing kept earlier is overwritten. The damaged
// file itself stays until its replacement is complete. Empty on failure.
std::string KeepDamaged(const std::string& path, const std::string& bytes) {
  return aside_name::PlaceAside(path, [&bytes](const std::string& name) {
    using aside_name::Placing;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return errno == EEXIST ? Placing::kTaken : Placing::kFailed;
    const bool ok = file_write::WriteAll(fd, bytes.data(), bytes.size()) && file_write::FlushFile(fd);
    if (close(fd) != 0 || !ok) {
      std::remove(name.c_str());
      return Placing::kFailed;
    }
    return Placing::kPlaced;
  });
}

}  // namespace

bool WriteUninstallEntries(std::string* damaged_kept_as, std::string* why) {
  std::string reason;
  if (!why) why = &reason;
  why->clear();
  const UpdaterSettings& s = Settings();
  if (s.installed_files.empty() && s.created_folders.empty()) return false;
  const std::string path = JoinInstallPath("uninst.xml");
  // An install without an uninstaller's record gets none. Anything else
  // that keeps the record from being read (not a regular file, too large, a
  // disk error) leaves it as it is, and is said: this update's files then
  // go into no record.
  std::string old_text;
  switch (ui::host::ReadRegularFile(path, kUninstFileLimit, &old_text, why)) {
    case ui::host::ReadResult::kRead: break;
    case ui::host::ReadResult::kMissing: why->clear(); return false;
    case ui::host::ReadResult::kRefused: *why = path + " " + *why; return false;
  }
  std::string text;
  if (!AppendUninstallEntries(old_text, s.installed_files, s.created_folders, &text)) {
    // A damaged record is kept for whoever can mend it, and the files of
    // this update go into a new one rather than nowhere.
    const std::string kept = KeepDamaged(path, old_text);
    if (kept.empty()) {
      *why = path + " cannot be read as a record and could not be kept aside";
      return false;
    }
    if (!AppendUninstallEntries("<uninst><entries /></uninst>", s.installed_files, s.created_folders, &text)) {
      *why = path + " cannot be written: " + std::strerror(ENOMEM);
      std::remove(kept.c_str());
      return false;
    }
    if (!ReplaceFileWith(path, text, why)) {
      std::remove(kept.c_str());
      return false;
    }
    if (damaged_kept_as) *damaged_kept_as = kept;
    return true;
  }
  return ReplaceFileWith(path, text, why);
}

void updater_data_test::FailReplace(const std::string& name, int err) {
  std::lock_guard<std::mutex> guard(g_fail_replace_lock);
  g_fail_replace_of = name;
  g_fail_replace_with = err;
}
