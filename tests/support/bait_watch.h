#pragma once
// Counts what is done to bait files while it lives: each regular file found
// below the given folders when the watch begins, opened, read, written,
// moved or removed (inotify on the files themselves). A test points it at
// bait outside the install to see that nothing there was reached.
//
// The folders themselves are not watched: any process on the machine may
// list them (an indexer, a backup, a second test job walking the temp
// folder), and inotify cannot tell whose listing it saw. A listing by the
// code under test is judged by what the operation answered, and entries
// made or taken away by comparing the bait before and after. Listing a
// folder never opens the files in it, so what is seen here was done to a
// bait file by name. A stat without an open is not seen either.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

class BaitWatch {
 public:
  explicit BaitWatch(const std::vector<std::filesystem::path>& folders)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ < 0) return;
    for (const std::filesystem::path& folder : folders) {
      std::error_code ec;
      for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const int wd = ::inotify_add_watch(
            fd_, it->path().c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF);
        if (wd < 0) {
          failed_ = true;
          continue;
        }
        if (static_cast<size_t>(wd) >= names_.size()) names_.resize(static_cast<size_t>(wd) + 1);
        names_[static_cast<size_t>(wd)] = it->path().string();
        ++watched_;
      }
      if (ec) failed_ = true;
    }
  }
  ~BaitWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  BaitWatch(const BaitWatch&) = delete;
  BaitWatch& operator=(const BaitWatch&) = delete;

  // False when the watch could not be set up on every bait file, or found
  // none: a watch on nothing would prove nothing.
  bool Ready() const { return fd_ >= 0 && !failed_ && watched_ > 0; }

  // The bait files reached since the last call, one entry an event.
  std::vector<std::string> Seen() {
    std::vector<std::string> seen;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; fd_ >= 0 && (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->mask & IN_IGNORED) continue;  // the end of a watch, after the event that ended it
        const size_t wd = static_cast<size_t>(e->wd);
        seen.push_back(wd < names_.size() ? names_[wd] : "?");
      }
    return seen;
  }

  // The number of events since the last call; -1 when the watch is not
  // ready.
  int Events() {
    if (!Ready()) return -1;
    return static_cast<int>(Seen().size());
  }

 private:
  int fd_;
  bool failed_ = false;
  int watched_ = 0;
  std::vector<std::string> names_;
};
