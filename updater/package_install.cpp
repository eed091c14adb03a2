#include "updater/package_install.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include "platform/base/case_fold.h"
#include "platform/base/path_text.h"
#include "platform/ui/host.h"
#include "updater/package_install_testing.h"
#include "updater/progress_dialog.h"
#include "updater/update_worker.h"
#include "updater/updater_data.h"
#include "updater/updater_settings.h"
#include "updater/zip_archive.h"

namespace fs = std::filesystem;

namespace {

std::mutex g_free_space_lock;
std::optional<uint64_t> g_free_space;
std::atomic<int> g_fail_rename{0};
std::atomic<int> g_commit_renames{0};
std::function<void()> g_before_commit;  // set by tests while no install runs

// What the user is told of entries that are not installed.
constexpr const char* kOutsideId = "UPDATE_ENTRYOUTSIDE";
constexpr const char* kOutsideText = "Not installed, it would lie outside the install folder: %FILE%";
constexpr const char* kOwnFileId = "UPDATE_ENTRYOWNFILE";
constexpr const char* kOwnFileText = "Not installed, the updater keeps this file itself: %FILE%";

// The renames that put the update in place; a test can make one fail.
bool CommitRename(const std::string& from, const std::string& to) {
  const int n = ++g_commit_renames;
  if (n == g_fail_rename.load()) return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

uint64_t FreeSpace(const std::string& folder) {
  {
    std::lock_guard<std::mutex> guard(g_free_space_lock);
    if (g_free_space) return *g_free_space;
  }
  std::error_code ec;
  const fs::space_info info = fs::space(folder, ec);
  return ec ? 0 : static_cast<uint64_t>(info.available);
}

struct Planned {
  int32_t index;
  ZipEntry entry;
  std::string path;  // the target below the install folder
};

// A file unpacked and checked, waiting to be renamed over its target.
struct Staged {
  std::string temp, target;
  std::string backup;  // where the old file went, once it was moved aside
  bool placed = false;
};

// An entry that did not read, and what the zip reader said of it.
std::string DamageOf(const std::string& entry, uint32_t result) {
  std::string said = ZipLastLibraryText();
  if (said.empty()) {
    char text[128];
    ZipResultText(result, text, sizeof text);
    said = text;
  }
  return entry + ": " + said;
}

class Install {
 public:
  Install(ZipHandle* archive, std::string install, cProgressDialog& dialog, const std::atomic<bool>& stop)
      : archive_(archive), install_(std::move(install)), dialog_(dialog), stop_(stop) {}

  const std::string& Damage() const { return damage_; }

  PackageResult Run() {
    std::vector<Planned> plan;
    if (PackageResult r = Plan(&plan); r != PackageResult::Installed) return r;
    for (const Planned& p : plan) {
      if (stop_) return Discard(PackageResult::Cancelled);
      PackageResult r = (p.entry.attributes & kZipAttrFolder) ? MakeFolder(p.path) : Stage(p);
      if (r != PackageResult::Installed) return Discard(r);
    }
    if (g_before_commit) g_before_commit();
    // A cancel that came before this point wins; after it the update goes
    // in place whole.
    if (stop_ || !dialog_.BeginCommit()) return Discard(PackageResult::Cancelled);
    if (!Commit()) return Discard(PackageResult::NotSaved);
    UpdaterSettings& s = Settings();
    for (const Staged& f : staged_) s.installed_files.push_back(f.target);
    s.created_folders.insert(s.created_folders.end(), recorded_folders_.begin(), recorded_folders_.end());
    return PackageResult::Installed;
  }

 private:
  // Reads every entry and adds up what the files declare, before anything
  // is written. Entries that would land outside the install folder, and the
  // uninstaller's record, which only the updater writes, are left out and
  // named; a name given twice (in any case or folder spelling) refuses the
  // package, since either file could be the one meant.
  PackageResult Plan(std::vector<Planned>* plan) {
    ZipEntry entry;
    const int32_t count = ZipGetEntry(archive_, -1, &entry) == 0 ? entry.index : 0;
    uint64_t total = 0;
    std::map<std::string, bool> seen;  // lower-case name -> a folder entry
    for (int32_t i = 0; i < count; ++i) {
      // The reader refuses an archive whose count disagrees with its
      // directory as it opens; an entry that still cannot be read ends it.
      if (const uint32_t r = ZipGetEntry(archive_, i, &entry); r != 0) {
        damage_ = DamageOf("#" + std::to_string(i), r);
        return PackageResult::Damaged;
      }
      const bool folder = entry.attributes & kZipAttrFolder;
      const std::string name = PackageEntryTarget(entry.name);
      if (!ZipIsSafeEntryName(entry.name) || (name.empty() && !folder)) {
        dialog_.AddLine(NamedText(kOutsideId, kOutsideText, entry.name));
        continue;
      }
      if (name.empty()) continue;  // the install folder itself
      const std::string key = case_fold::AsciiLower(name);
      if (key == "uninst.xml") {
        dialog_.AddLine(NamedText(kOwnFileId, kOwnFileText, entry.name));
        continue;
      }
      const auto [earlier, fresh] = seen.emplace(key, folder);
      if (!fresh) {
        if (folder && earlier->second) continue;  // one folder, named twice
        dialog_.AddLine(NamedText(kTwiceId, kTwiceText, entry.name));
        return PackageResult::Damaged;
      }
      if (!folder) total += entry.unpacked_size;
      plan->push_back({i, entry, install_ + "/" + name});
    }
    if (total > kPackageUnpackCap || total > FreeSpace(install_)) return PackageResult::Refused;
    return PackageResult::Installed;
  }

  // A folder entry: made with its parents and recorded for the uninstaller.
  PackageResult MakeFolder(const std::string& path) {
    UpdaterSettings& s = Settings();
    const size_t before = s.created_folders.size();
    const bool ok = CreateDirectoryRecursive(path);
    // Kept apart until the install succeeds, so a failed one records none.
    for (size_t i = before; i < s.created_folders.size(); ++i) {
      recorded_folders_.push_back(s.created_folders[i]);
      made_folders_.push_back(s.created_folders[i]);
    }
    s.created_folders.resize(before);
    return ok ? PackageResult::Installed : PackageResult::NotSaved;
  }

  // The folders a file's target needs, made without a record of their own
  // (only folder entries are recorded), but taken away again on failure.
  bool MakeParents(const std::string& folder) {
    std::error_code ec;
    if (fs::is_directory(folder, ec)) return true;
    const size_t cut = folder.rfind('/');
    if (cut == std::string::npos || cut == 0 || !MakeParents(folder.substr(0, cut))) return false;
    if (!fs::create_directory(folder, ec)) return false;
    made_folders_.push_back(folder);
    return true;
  }

  PackageResult Stage(const Planned& p) {
    dialog_.AddLine(p.path);
    dialog_.SetRange(p.entry.unpacked_size);
    dialog_.SetPos(0);
    const std::string folder = p.path.substr(0, p.path.rfind('/'));
    if (!MakeParents(folder)) return PackageResult::NotSaved;
    std::error_code ec;
    const fs::file_status old = fs::symlink_status(p.path, ec);
    // A folder where the file goes cannot be replaced by it.
    if (!ec && fs::is_directory(old)) return PackageResult::NotSaved;
    const std::string base = p.path.substr(p.path.rfind('/') + 1);
    ui::host::TempFile temp = ui::host::CreateTempFile(folder, "." + base + ".new-");
    if (temp.fd < 0) return PackageResult::NotSaved;
    FILE* out = fdopen(temp.fd, "wb");
    if (!out) {
      close(temp.fd);
      std::remove(temp.path.c_str());
      return PackageResult::NotSaved;
    }
    staged_.push_back({temp.path, p.path, {}, false});
    uint32_t r = ZipExtractToHandle(archive_, p.index, out);
    const long written = std::ftell(out);
    if (std::fclose(out) != 0 && r == 0) r = 0x400;
    if (r == 0x400) return PackageResult::NotSaved;
    // The size and checksum are checked as the entry is read; a stopped
    // entry shows itself by its size.
    if (r != 0 || written < 0 || static_cast<uint64_t>(written) != p.entry.unpacked_size) {
      damage_ = DamageOf(p.entry.name, r != 0 ? r : 0x5000000);
      return PackageResult::Damaged;
    }
    const fs::file_status target = fs::status(p.path, ec);
    const bool replaces = !ec && fs::is_regular_file(target);
    const fs::perms old_perms = target.permissions();
    ZipSetFileAttributes(temp.path, p.entry, replaces ? &old_perms : nullptr);
    return PackageResult::Installed;
  }

  // Moves every old file aside and renames the new one into place; the
  // first failure puts everything back.
  bool Commit() {
    for (Staged& f : staged_) {
      std::error_code ec;
      if (fs::exists(fs::symlink_status(f.target, ec))) {
        const std::string folder = f.target.substr(0, f.target.rfind('/'));
        const std::string base = f.target.substr(f.target.rfind('/') + 1);
        ui::host::TempFile aside = ui::host::CreateTempFile(folder, "." + base + ".old-");
        if (aside.fd < 0) return false;
        close(aside.fd);
        if (!CommitRename(f.target, aside.path)) {
          std::remove(aside.path.c_str());
          return false;
        }
        f.backup = aside.path;
      }
      if (!CommitRename(f.temp, f.target)) return false;
      f.placed = true;
    }
    for (Staged& f : staged_) {
      if (!f.backup.empty()) std::remove(f.backup.c_str());
      f.backup.clear();
    }
    return true;
  }

  // Takes back whatever this install did, newest first.
  PackageResult Discard(PackageResult result) {
    for (auto f = staged_.rbegin(); f != staged_.rend(); ++f) {
      if (f->placed) {
        if (f->backup.empty()) {
          std::remove(f->target.c_str());
        } else {
          std::rename(f->backup.c_str(), f->target.c_str());
        }
      } else {
        std::remove(f->temp.c_str());
        if (!f->backup.empty()) std::rename(f->backup.c_str(), f->target.c_str());
      }
    }
    staged_.clear();
    for (auto d = made_folders_.rbegin(); d != made_folders_.rend(); ++d) {
      std::error_code ec;
      fs::remove(*d, ec);  // only an empty folder goes
    }
    made_folders_.clear();
    recorded_folders_.clear();
    return result;
  }

  ZipHandle* archive_;
  std::string install_;
  cProgressDialog& dialog_;
  const std::atomic<bool>& stop_;
  std::vector<Staged> staged_;
  std::vector<std::string> made_folders_;      // every folder made, outer first
  std::vector<std::string> recorded_folders_;  // those of folder entries
  std::string damage_;
};

}  // namespace

std::string PackageEntryTarget(const std::string& raw) {
  const std::string name = path_text::ToSlashes(raw);
  std::string out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string_view part(name.data() + start, end - start);
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

void package_install_test::SetFreeSpace(std::optional<uint64_t> bytes) {
  std::lock_guard<std::mutex> guard(g_free_space_lock);
  g_free_space = bytes;
}

void package_install_test::FailRename(int n) {
  g_fail_rename = n;
  g_commit_renames = 0;
}

int package_install_test::CommitRenames() { return g_commit_renames; }

void package_install_test::SetBeforeCommit(std::function<void()> hook) { g_before_commit = std::move(hook); }

PackageResult InstallPackage(ZipHandle* archive, const std::string& install, cProgressDialog& dialog,
                             const std::atomic<bool>& stop, std::string* damage) {
  Install run(archive, install, dialog, stop);
  const PackageResult result = run.Run();
  if (damage) *damage = result == PackageResult::Damaged ? run.Damage() : std::string();
  return result;
}
