#include "platform/ui/host.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/base/whole_file.h"
#include "platform/ui/host_testing.h"
#include "platform/win32/name_gate.h"

extern char** environ;

namespace ui::host {

namespace {

std::vector<char*> ArgvPointers(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  out.reserve(argv.size() + 1);
  for (const auto& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

std::mutex g_fail_reads_lock;
std::string g_fail_reads_of;  // the end of the paths whose reads fail
int g_fail_reads_with = 0;
std::atomic<bool> g_no_nameless_files{false};

// The error a test has made reads of path fail with; 0 for none.
int ReadFault(const std::string& path) {
  std::lock_guard<std::mutex> guard(g_fail_reads_lock);
  if (g_fail_reads_with == 0 || path.size() < g_fail_reads_of.size()) return 0;
  return path.compare(path.size() - g_fail_reads_of.size(), std::string::npos, g_fail_reads_of) == 0 ? g_fail_reads_with
                                                                                                     : 0;
}

// What keeps a thing of this kind from being read as a file; empty for a
// regular file.
std::string SizeText(uint64_t bytes) {
  constexpr uint64_t kMiB = uint64_t{1} << 20;
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

int WaitChild(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string FindOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (!path || name.empty() || name.find('/') != std::string::npos) return {};
  std::string all(path);
  size_t start = 0;
  while (start <= all.size()) {
    size_t end = all.find(':', start);
    if (end == std::string::npos) end = all.size();
    std::string dir = all.substr(start, end - start);
    if (!dir.empty()) {
      std::string candidate = dir + "/" + name;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

bool StartProgram(const std::string& program, const std::vector<std::string>& argv, bool wait) {
  if (program.empty() || argv.empty()) return false;
  auto args = ArgvPointers(argv);
  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, args.data(), environ) != 0) return false;
  // A program left running is reaped by the system once this process ends.
  if (wait) WaitChild(pid);
  return true;
}

int RunWithInput(const std::vector<std::string>& argv, const std::string& input) {
  if (argv.empty()) return -1;
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], 0);
  auto args = ArgvPointers(argv);
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(fds[0]);
  if (rc != 0) {
    close(fds[1]);
    return -1;
  }
  // A reader that goes away must not kill us with SIGPIPE.
  struct sigaction ignore {
  }, old{};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &old);
  size_t done = 0;
  while (done < input.size()) {
    ssize_t n = write(fds[1], input.data() + done, input.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  close(fds[1]);
  sigaction(SIGPIPE, &old, nullptr);
  return WaitChild(pid);
}

std::string TempFolder() {
  const char* t = std::getenv("TMPDIR");
  std::string folder = (t && *t) ? t : "/tmp";
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

TempFile CreateTempFile(const std::string& folder, const std::string& prefix) {
  std::string pattern = folder + "/" + prefix + "XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  int fd = mkostemp(buf.data(), O_CLOEXEC);
  if (fd < 0) return {};
  return {std::string(buf.data()), fd};
}

int CreateNamelessFile(const std::string& folder) {
  int fd = -1;
  errno = EOPNOTSUPP;
  if (!g_no_nameless_files) fd = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return fd;
  // A file system without nameless files: a named one, its name taken away
  // at once, so only a kill in between could leave it.
  TempFile named = CreateTempFile(folder, ".nameless-");
  if (named.fd >= 0) unlink(named.path.c_str());
  return named.fd;
}

OpenedFile OpenRegularFile(const std::string& path) {
  // The game's gate judges the kind before the open (opening a pipe waits
  // for a writer, opening a device may do something), opens without
  // waiting and judges what it opened again.
  OpenedFile out;
  struct stat st;
  out.fd = name_gate::Open(path, O_RDONLY, 0, &st, &out.why);
  if (out.fd < 0 && out.why.empty()) {
    out.missing = true;
    out.why = std::string("cannot be opened: ") + std::strerror(errno);
  }
  if (out.fd >= 0) out.size = st.st_size;
  return out;
}

ReadResult ReadRegularFile(const std::string& path, uint64_t limit, std::string* bytes, std::string* why) {
  bytes->clear();
  OpenedFile file = OpenRegularFile(path);
  if (file.fd < 0) {
    *why = file.why;
    return file.missing ? ReadResult::kMissing : ReadResult::kRefused;
  }
  auto refuse = [&](std::string reason) {
    close(file.fd);
    bytes->clear();
    *why = std::move(reason);
    return ReadResult::kRefused;
  };
  const std::string too_large = "is larger than the " + SizeText(limit) + " the updater reads of it";
  if (const int fault = ReadFault(path); fault != 0)
    return refuse(std::string("cannot be read: ") + std::strerror(fault));
  // Read to the size it had when it was judged, and no further: a file that
  // grows meanwhile is read as it was.
  const whole_file::Result read = whole_file::ReadDescriptor(file.fd, file.size, static_cast<int64_t>(limit), *bytes);
  if (read.outcome == whole_file::Outcome::kTooLarge) return refuse(too_large);
  if (read.outcome == whole_file::Outcome::kFailed)
    return refuse(std::string("cannot be read: ") + std::strerror(read.error));
  close(file.fd);
  why->clear();
  return ReadResult::kRead;
}

void test::FailReads(const std::string& name, int err) {
  std::lock_guard<std::mutex> guard(g_fail_reads_lock);
  g_fail_reads_of = name;
  g_fail_reads_with = err;
}

void test::NoNamelessFiles(bool none) { g_no_nameless_files = none; }

bool SetFileTimes(const std::string& path, int64_t access_s, uint32_t access_ns, int64_t write_s, uint32_t write_ns) {
  struct timespec times[2];
  times[0].tv_sec = static_cast<time_t>(access_s);
  times[0].tv_nsec = access_ns;
  times[1].tv_sec = static_cast<time_t>(write_s);
  times[1].tv_nsec = write_ns;
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

bool WaitForInput(int fd, int timeout_ms) {
  struct pollfd p {};
  p.fd = fd;
  p.events = POLLIN;
  return poll(&p, 1, timeout_ms) > 0 && (p.revents & (POLLIN | POLLHUP));
}

}  // namespace ui::host
