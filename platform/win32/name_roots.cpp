#include "platform/win32/name_roots.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <linux/openat2.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "platform/base/case_fold.h"
#include "platform/base/path_text.h"

namespace name_roots {

namespace {

struct Root {
  std::string place;  // normal form
  int fd = -1;        // the folder, opened for lookups beneath it on first need
};

struct FolderVerdict {
  bool inside = true;  // no link on the way from the root leads out
  bool links = false;  // the folder holds links of its own
};
constexpr std::size_t kMaxFolders = 1024;

struct Registry {
  std::mutex lock;
  std::vector<Root> roots;
  std::unordered_map<std::string, FolderVerdict> folders;  // by host path
  std::string workingFolder;                               // recorded when roots are set; asked anew without roots
};

Registry& State() {
  static Registry registry;
  return registry;
}

std::string AskWorkingFolder() {
  char buffer[PATH_MAX];
  return ::getcwd(buffer, sizeof buffer) ? std::string(buffer) : std::string("/");
}

std::string Base(Registry& r) { return r.workingFolder.empty() ? AskWorkingFolder() : r.workingFolder; }

bool HeldLocked(const Registry& r, std::string_view place) {
  if (r.roots.empty()) return true;
  for (const Root& root : r.roots)
    if (path_text::IsWithin(place, root.place)) return true;
  return false;
}

// The host's own answer to whether a link leads out: the path resolved
// beneath the folder, refusing any step above it or any absolute link.
// -1 when the host cannot answer that way (then the caller falls back).
int OpenBeneath(int folder, const std::string& relative) {
  open_how how{};
  how.flags = O_PATH | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd;
  do {
    fd = ::syscall(SYS_openat2, folder, relative.c_str(), &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  return static_cast<int>(fd);
}

}  // namespace

void Add(std::string_view folder) {
  if (folder.empty()) return;
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.workingFolder.empty()) r.workingFolder = AskWorkingFolder();
  const auto add = [&r](const std::string& place) {
    if (std::none_of(r.roots.begin(), r.roots.end(), [&](const Root& root) { return root.place == place; }))
      r.roots.push_back(Root{place, -1});
  };
  const std::string place = PlaceOf(r.workingFolder, folder);
  add(place);
  // The program builds its names from the spelling it was given, but a name
  // may also come spelled as the host resolves the folder (through a link
  // above it); the folder itself is the program's own, so its links are
  // followed once here.
  char resolved[PATH_MAX];
  if (::realpath(place.c_str(), resolved)) add(resolved);
}

void Clear() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  for (Root& root : r.roots)
    if (root.fd >= 0) ::close(root.fd);
  r.roots.clear();
  r.folders.clear();
  r.workingFolder.clear();
}

bool Any() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  return !r.roots.empty();
}

std::vector<std::string> List() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  std::vector<std::string> places;
  for (const Root& root : r.roots) places.push_back(root.place);
  return places;
}

void WorkingFolderChanged() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  if (!r.roots.empty()) r.workingFolder = AskWorkingFolder();
}

std::string WorkingFolder() {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  return Base(r);
}

std::string PlaceOf(std::string_view base, std::string_view name) {
  std::string slashed = path_text::ToSlashes(name);
  if (slashed.empty() || slashed[0] != '/') slashed = std::string(base) + "/" + slashed;
  return path_text::Normalise(slashed);
}

std::string PlaceOf(std::string_view name) { return PlaceOf(WorkingFolder(), name); }

bool Holds(std::string_view place) {
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  return HeldLocked(r, place);
}

bool Admit(const char* name, std::string* place) {
  if (!name || !*name) return false;
  Registry& r = State();
  std::lock_guard<std::mutex> guard(r.lock);
  if (r.roots.empty()) {
    if (place) *place = path_text::ToSlashes(name);
    return true;
  }
  std::string normal = PlaceOf(r.workingFolder, name);
  const bool held = HeldLocked(r, normal);
  if (place) *place = std::move(normal);
  return held;
}

bool AdmitWithin(const char* name, std::string_view folder) {
  if (!name || !*name || folder.empty()) return false;
  const std::string base = WorkingFolder();
  return path_text::IsWithin(case_fold::AsciiLower(PlaceOf(base, name)), case_fold::AsciiLower(PlaceOf(base, folder)));
}

namespace {
// Whether the path, relative to the root's folder, stays beneath it: the
// host resolves it without following anything out. A part that does not
// exist ends the look with yes (*exists false): nothing is reached through
// it.
bool Beneath(const std::string& rootPlace, int rootFolder, const std::string& path, bool* exists) {
  *exists = true;
  const std::string relative = path.size() == rootPlace.size() ? std::string(".")
                               : rootPlace == "/"              ? path.substr(1)
                                                               : path.substr(rootPlace.size() + 1);
  if (rootFolder >= 0) {
    const int fd = OpenBeneath(rootFolder, relative);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
    if (errno == EXDEV || errno == ELOOP) return false;
    if (errno != ENOSYS && errno != EPERM) {
      *exists = false;
      return true;
    }
  }
  // A host without lookups beneath a folder: where the links lead, by name.
  char resolved[PATH_MAX];
  if (!::realpath(path.c_str(), resolved)) {
    *exists = false;
    return true;
  }
  return Holds(resolved);
}

// Whether a folder (inside a root, as Beneath found) holds any link.
bool HoldsLinks(const std::string& folder) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool links = false;
  while (dirent* e = ::readdir(dir)) {
    if (e->d_type == DT_LNK) links = true;
    if (e->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::lstat((folder + "/" + e->d_name).c_str(), &st) == 0 && S_ISLNK(st.st_mode)) links = true;
    }
    if (links) break;
  }
  ::closedir(dir);
  return links;
}
}  // namespace

bool StaysInside(const std::string& hostPath) {
  Registry& r = State();
  std::unique_lock<std::mutex> guard(r.lock);
  if (r.roots.empty()) return true;
  std::string path = hostPath;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  for (Root& root : r.roots) {
    if (!path_text::IsWithin(path, root.place)) continue;
    if (path.size() == root.place.size()) return true;
    if (root.fd < 0) root.fd = ::open(root.place.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    const std::string rootPlace = root.place;
    const int rootFolder = root.fd;
    // Every name of a folder passes here: the folder's own answer is kept
    // for the run (the links of the install and data trees are made before
    // the game starts, not by the names it reads), so a name costs a look
    // of its own only in a folder that holds links.
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == 0 ? std::string("/") : path.substr(0, slash);
    auto kept = r.folders.find(folder);
    FolderVerdict verdict;
    if (kept != r.folders.end()) {
      verdict = kept->second;
      guard.unlock();
    } else {
      guard.unlock();
      bool exists = true;
      verdict.inside = folder.size() <= rootPlace.size() || Beneath(rootPlace, rootFolder, folder, &exists);
      verdict.links = verdict.inside && exists && HoldsLinks(folder);
      if (exists) {
        guard.lock();
        if (r.folders.size() >= kMaxFolders) r.folders.clear();
        r.folders[folder] = verdict;
        guard.unlock();
      }
    }
    if (!verdict.inside) return false;
    if (!verdict.links) return true;
    bool exists = true;
    return Beneath(rootPlace, rootFolder, path, &exists);
  }
  return true;  // not below a root: Admit is the check for that
}

}  // namespace name_roots
