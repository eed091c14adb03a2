#include "platform/win32/path_resolve.h"

#include <dirent.h>
#include <errno.h>
#include <time.h>

#include <mutex>
#include <unordered_map>

#include "platform/base/path_text.h"
#include "platform/win32/name_roots.h"

namespace path_resolve {

namespace {
bool Stat(const std::string& p, struct stat& st) { return ::stat(p.c_str(), &st) == 0; }

std::string Fold(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A folder's entries by their case-folded names (the first entry of a fold
// wins, as a scan in directory order would). Data folders hold a hundred
// files or more and a miss asks for them all, so listings are kept while the
// folder is the same one, unchanged: same device and inode, same change and
// modification times. A folder changed within the last seconds is listed
// anew every time, because its times tick more coarsely than a creation
// right after the listing could be told apart by (an entry added or taken
// away always moves the modification time).
struct Listing {
  dev_t device = 0;
  ino_t inode = 0;
  timespec modified{};
  timespec changed{};
  std::unordered_map<std::string, std::string> byFold;
};

constexpr time_t kSettledSeconds = 2;
constexpr std::size_t kMaxListings = 256;

struct Listings {
  std::mutex lock;
  std::unordered_map<std::string, Listing> byFolder;
};
// Made on first use: a lookup may come from another file's start-up code.
Listings& KeptListings() {
  static Listings kept;
  return kept;
}

bool Matches(const Listing& l, const struct stat& st) {
  return l.device == st.st_dev && l.inode == st.st_ino && SameTime(l.modified, st.st_mtim) &&
         SameTime(l.changed, st.st_ctim);
}

// The entry of folder (whose status is given) that equals name without
// regard to case; empty when there is none.
std::string FindCaseBlind(const std::string& folder, const struct stat& status, const std::string& name) {
  const std::string key = Fold(name);
  Listings& kept = KeptListings();
  {
    std::lock_guard<std::mutex> lock(kept.lock);
    auto it = kept.byFolder.find(folder);
    if (it != kept.byFolder.end() && Matches(it->second, status)) {
      auto entry = it->second.byFold.find(key);
      return entry == it->second.byFold.end() ? std::string() : entry->second;
    }
  }
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return {};
  Listing listing{status.st_dev, status.st_ino, status.st_mtim, status.st_ctim, {}};
  while (dirent* e = ::readdir(dir)) listing.byFold.emplace(Fold(e->d_name), e->d_name);
  ::closedir(dir);
  auto entry = listing.byFold.find(key);
  std::string found = entry == listing.byFold.end() ? std::string() : entry->second;
  if (status.st_mtim.tv_sec + kSettledSeconds < now.tv_sec) {
    std::lock_guard<std::mutex> lock(kept.lock);
    if (kept.byFolder.size() >= kMaxListings) kept.byFolder.clear();
    kept.byFolder[folder] = std::move(listing);
  }
  return found;
}
}  // namespace

Found LookAt(const std::string& path, struct stat& status) {
  if (path.empty()) return Found::kNothing;
  if (::lstat(path.c_str(), &status) != 0) return errno == ELOOP ? Found::kLoop : Found::kNothing;
  if (!S_ISLNK(status.st_mode)) return Found::kEntry;
  if (::stat(path.c_str(), &status) == 0) return Found::kEntry;
  // A link whose end, or a folder on its way, is not there leads nowhere.
  return errno == ELOOP ? Found::kLoop : (errno == ENOENT || errno == ENOTDIR) ? Found::kDangling : Found::kNothing;
}

Found Lookup(std::string_view path, std::string& resolved, struct stat& status) {
  std::string p = path_text::ToSlashes(path);
  if (p.empty()) {
    resolved.clear();
    return Found::kNothing;
  }
  // The name as spelled: found, or a broken link that stands there, ends
  // the lookup with this one look.
  if (const Found found = LookAt(p, status); found != Found::kNothing) {
    resolved = std::move(p);
    return found;
  }

  // The deepest folder that exists as spelled: a path exists only where all
  // of its folders do, so everything above it needs no repair.
  std::size_t start = 0;  // where the components still to resolve begin
  struct stat folder {};
  bool haveFolder = false;
  for (std::size_t slash = p.rfind('/'); slash != std::string::npos;
       slash = slash == 0 ? std::string::npos : p.rfind('/', slash - 1)) {
    if (Stat(slash == 0 ? std::string("/") : p.substr(0, slash), folder)) {
      start = slash + 1;
      haveFolder = true;
      break;
    }
  }
  if (!haveFolder && !Stat(".", folder)) {
    resolved = std::move(p);
    return Found::kNothing;
  }

  // From there on repair each component that differs in case; the first
  // that has no match ends the repair and the rest is kept as given.
  std::string out = p.substr(0, start);
  bool resolving = true;
  bool first = true;
  Found last = Found::kEntry;  // what the last component's look found
  std::size_t pos = start;
  while (pos <= p.size()) {
    std::size_t next = p.find('/', pos);
    if (next == std::string::npos) next = p.size();
    std::string part = p.substr(pos, next - pos);
    if (!part.empty()) {
      std::string candidate = out + part;
      if (resolving) {
        struct stat exact {};
        // The last component is looked at itself, so that a broken link
        // there is found as what stands at the name; a folder on the way
        // is followed.
        const bool final = next >= p.size() || p.find_first_not_of('/', next) == std::string::npos;
        const auto look = [&](const std::string& at) {
          last = final ? LookAt(at, exact) : Stat(at, exact) ? Found::kEntry : Found::kNothing;
          return last != Found::kNothing;
        };
        // The first component was looked at as spelled on the way up.
        if (!first && look(candidate)) {
          folder = exact;
        } else {
          std::string match = (part == "." || part == "..")
                                  ? std::string()
                                  : FindCaseBlind(out.empty() ? std::string(".") : out, folder, part);
          if (!match.empty() && look(out + match)) {
            candidate = out + match;
            folder = exact;
          } else {
            resolving = false;  // the rest does not exist; keep it as given
            last = Found::kNothing;
          }
        }
        first = false;
      }
      out = std::move(candidate);
    }
    if (next < p.size()) out += '/';
    pos = next + 1;
  }
  resolved = std::move(out);
  if (!resolving) return Found::kNothing;
  // A trailing '/' asks for a folder; the status above is of the name alone.
  if (resolved.back() == '/') return Stat(resolved, status) ? Found::kEntry : Found::kNothing;
  status = folder;
  return last;
}

bool ResolveExisting(std::string_view path, std::string& resolved, struct stat& status) {
  return Lookup(path, resolved, status) == Found::kEntry;
}

std::string Resolve(std::string_view path) {
  std::string resolved;
  struct stat status {};
  ResolveExisting(path, resolved, status);
  return resolved;
}

bool Exists(std::string_view path) {
  std::string resolved;
  struct stat status {};
  return ResolveExisting(path, resolved, status);
}

}  // namespace path_resolve
