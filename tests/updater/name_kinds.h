#pragma once
// Things that can stand at the name of one of the updater's files in place
// of a regular file, made for tests, with what the updater says of each.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace name_kinds {

struct Kind {
  const char* name;
  const char* why;  // what the updater says of it, after the file's name
};

// The kinds every reader of the updater's files refuses unopened.
inline constexpr Kind kKinds[] = {
    {"pipe", "is not a regular file"},
    {"link to /dev/zero", "is not a regular file"},
    {"folder", "is a folder"},
    {"link loop", "is a link that leads round in a loop"},
    {"dangling link", "is a link that leads nowhere"},
};

// Puts a thing of the kind named at path, where nothing is; false when it
// could not be made.
inline bool Make(const std::string& kind, const std::filesystem::path& path) {
  std::error_code ec;
  if (kind == "pipe") return mkfifo(path.c_str(), 0644) == 0;
  if (kind == "link to /dev/zero") std::filesystem::create_symlink("/dev/zero", path, ec);
  if (kind == "folder") std::filesystem::create_directory(path, ec);
  if (kind == "link loop") std::filesystem::create_symlink(path.filename(), path, ec);
  if (kind == "dangling link") std::filesystem::create_symlink(path.filename().string() + ".gone", path, ec);
  return !ec && std::filesystem::exists(std::filesystem::symlink_status(path));
}

// Binds a local socket at path (its listener closed at once, the name
// stays); false when it could not be made or the path is too long for it.
inline bool MakeSocket(const std::filesystem::path& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.string().size() >= sizeof address.sun_path) return false;
  std::strcpy(address.sun_path, path.c_str());
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  const bool bound = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  close(fd);
  return bound;
}

// While it lives, a reader that opened the pipe at path is let go at once:
// a writer opens it, writes bytes and closes it again, so the reader reads
// them and its end. A reader that should never have opened the pipe then
// fails its test on what it read, instead of holding the test for ever.
class PipeReleaser {
 public:
  explicit PipeReleaser(std::filesystem::path path, std::string bytes = {})
      : path_(std::move(path)), bytes_(std::move(bytes)), thread_([this] {
          // A reader that has gone meanwhile fails the write, not the test.
          sigset_t pipe_signal;
          sigemptyset(&pipe_signal);
          sigaddset(&pipe_signal, SIGPIPE);
          pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
          while (!stop_) {
            // Opens only while a reader waits on the other end.
            const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
              if (write(fd, bytes_.data(), bytes_.size()) < 0) stop_ = true;
              close(fd);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
          }
        }) {}
  ~PipeReleaser() {
    stop_ = true;
    thread_.join();
  }
  PipeReleaser(const PipeReleaser&) = delete;
  PipeReleaser& operator=(const PipeReleaser&) = delete;

 private:
  std::filesystem::path path_;
  std::string bytes_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace name_kinds
