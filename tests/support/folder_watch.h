#pragma once
// Counts what happens in folders while it lives: a file or folder in them
// opened, read, listed, made, changed, moved or taken away (inotify). A
// test points it at bait outside the install to see that nothing there was
// reached. A stat without an open is not seen: a trace shows those.
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <vector>

class FolderWatch {
 public:
  explicit FolderWatch(const std::vector<std::filesystem::path>& folders)
      : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const std::filesystem::path& f : folders)
      ::inotify_add_watch(fd_, f.c_str(),
                          IN_OPEN | IN_ACCESS | IN_CREATE | IN_DELETE | IN_MODIFY | IN_MOVED_FROM | IN_MOVED_TO);
  }
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;

  // The events since the last call; -1 when the watch could not be set up.
  int Events() {
    if (fd_ < 0) return -1;
    alignas(inotify_event) char buffer[4096];
    int n = 0;
    for (ssize_t got; (got = ::read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* p = buffer; p < buffer + got; p += sizeof(inotify_event) + reinterpret_cast<inotify_event*>(p)->len)
        ++n;
    return n;
  }

 private:
  int fd_;
};
