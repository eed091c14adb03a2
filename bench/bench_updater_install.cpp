// Installing an update package served from 127.0.0.1, against the plain way
// to the same files: libcurl downloads the package into a file, libzip
// (opened with the updater's consistency checks) unpacks every entry. The
// plain way leaves out what the updater adds around that: the list, the
// temporary files and their renames, the dialogs and uninst.xml. Both run in
// this process, in turn, in every iteration (the order alternates). The counters give their median times and the ratio
// of the medians (a shared machine's bursts touch single runs), and the ratio
// of their total system times.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/dialogs.h"
#include "platform/ui/dialogs_testing.h"
#include "tests/updater/zip_builder.h"
#include "updater/updater_program.h"
#include "updater/updater_settings.h"

namespace {

namespace fs = std::filesystem;

// The check after each pair of installs names data/file49.bin, the last of 50 entries, so this
// count and that name have to change together.
constexpr int kFiles = 50;
constexpr size_t kFileSize = 512 * 1000;  // 50 files of noise: a 25 MB package
constexpr int kIterations = 20;

// Both fields are in seconds: wall time from a steady clock, and the system time of the whole
// process.
struct Times {
  double wall = 0, sys = 0;
};

// RUSAGE_SELF covers every thread, so the loopback server's system time is counted in whichever
// side is being measured. The two parts of ru_stime are joined into seconds: 2 s and 250000 us
// give 2.25.
Times Now() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  Times t;
  t.wall = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
  t.sys = static_cast<double>(u.ru_stime.tv_sec) + static_cast<double>(u.ru_stime.tv_usec) / 1e6;
  return t;
}

Times Since(const Times& start) {
  Times now = Now();
  return {now.wall - start.wall, now.sys - start.sys};
}

// A loopback server that sends prepared responses without copying them, so
// that its own cost stays small beside what is measured. It listens on
// 127.0.0.1 only, answers a bounded number of requests and stops by itself
// after a bounded time.
class LoopbackServer {
 public:
  // Port 0 lets the kernel pick a free port, which getsockname then reads back. The address is
  // therefore known before Start, and can be written into the responses themselves. If bind or
  // listen fails, port_ stays 0 and Start returns false.
  LoopbackServer(int max_requests, int lifetime_ms) : max_requests_(max_requests), lifetime_ms_(lifetime_ms) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 8) != 0) return;
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  // The flag goes first, then the join, then the close, so the descriptor is never closed while
  // Serve still polls it. An idle server notices the flag within one 50 ms poll; a blocked send or
  // receive can hold the join up to its own time limit.
  ~LoopbackServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  // Header and body are joined once here, so a request costs only the sends. The serving thread
  // reads the map without a lock. The path must match the request's exactly, leading slash
  // included.
  void Add(const std::string& path, const std::string& body) {
    responses_[path] =
        "HTTP/1.0 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  bool Start() {
    if (port_ == 0) return false;
    thread_ = std::thread([this] { Serve(); });
    return true;
  }

 private:
  // Connections are handled one after another, one request each. The request limit and the
  // deadline are checked between connections, so a transfer under way is not cut off by either.
  void Serve() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetime_ms_);
    for (int served = 0; !stop_ && served < max_requests_ && std::chrono::steady_clock::now() < deadline;) {
      pollfd p{fd_, POLLIN, 0};
      // A timeout or an error goes back to the loop's conditions, which is how an idle server sees
      // stop_ and the deadline.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      ++served;
      timeval limit{10, 0};
      setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
      std::string head;
      char buf[2048];
      // A request head may arrive in several pieces, so it is gathered up to its blank line, or
      // until 64 KiB, a closed connection or the time limit ends it.
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        ssize_t n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        head.append(buf, static_cast<size_t>(n));
      }
      // For "GET /list.xml HTTP/1.1" the spaces are at 3 and 13, so the path is the 9 characters
      // from 4. With no space at all, sp1 + 1 wraps to 0, the second search fails too, and the
      // answer is the 404.
      size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
      auto it = sp2 == std::string::npos ? responses_.end() : responses_.find(head.substr(sp1 + 1, sp2 - sp1 - 1));
      static const std::string kMissing = "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n";
      const std::string& out = it == responses_.end() ? kMissing : it->second;
      // One send may take only part of a large body, so it continues from what was accepted.
      // MSG_NOSIGNAL turns a client that hung up into an error here instead of a SIGPIPE that
      // would end the process.
      for (size_t done = 0; done < out.size() && !stop_;) {
        ssize_t n = send(c, out.data() + done, out.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  int max_requests_, lifetime_ms_;
  // Written by the destructor's thread and read by the serving one, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::map<std::string, std::string> responses_;  // set before Start
};

void WriteFile(const fs::path& p, const std::string& s) {
  std::ofstream out(p, std::ios::binary);
  out << s;
}

// The package's bytes, made once per process.
const std::string& PackageBytes(const fs::path& folder) {
  // Stays empty when the archive could not be written, which the benchmark reports as an error.
  // Only the bytes are kept; the file in the folder is removed again.
  static std::string bytes;
  if (bytes.empty()) {
    std::vector<testing_zip::Item> items;
    items.push_back({"data/", "", 0, 0x10});
    for (int i = 0; i < kFiles; ++i) {
      items.push_back({"data/file" + std::to_string(i) + ".bin", testing_zip::Noise(kFileSize, 1 + i)});
    }
    std::string path = (folder / "package.zip").string();
    if (testing_zip::Write(path, items)) bytes = testing_zip::ReadFile(path);
    fs::remove(path);
  }
  return bytes;
}

// fwrite counts items while curl expects bytes, hence the multiplication. A smaller result than
// curl handed over makes it abort the transfer.
size_t ToFile(char* data, size_t size, size_t count, void* file) {
  return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

// curl followed by unzip, the plain way.
bool DownloadAndExtract(const std::string& url, const fs::path& temp, const fs::path& target) {
  FILE* f = std::fopen(temp.c_str(), "wb");
  if (!f) return false;
  CURL* curl = curl_easy_init();
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ToFile);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, f);
  // Without this a 404 would count as a successful download.
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  bool ok = curl_easy_perform(curl) == CURLE_OK;
  curl_easy_cleanup(curl);
  // Closing comes first in the expression so that it happens even after a failed transfer. It also
  // flushes the last buffered bytes, which zip_open needs to find in the file.
  ok = std::fclose(f) == 0 && ok;
  if (!ok) return false;

  // The same reader as the product, opened the same way.
  int error = 0;
  zip_t* zip = zip_open(temp.c_str(), ZIP_CHECKCONS | ZIP_RDONLY, &error);
  if (!zip) return false;
  std::vector<char> buf(16384);
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; ok && i < count; ++i) {
    const char* name = zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW);
    if (!name) {
      ok = false;
      break;
    }
    fs::path out = target / name;
    std::string n = name;
    if (!n.empty() && n.back() == '/') {
      fs::create_directories(out);
      continue;
    }
    // An archive need not list a folder before the files in it.
    fs::create_directories(out.parent_path());
    FILE* o = std::fopen(out.c_str(), "wb");
    // The entry is opened only once the output file is, so one null test below covers both
    // failures.
    zip_file_t* entry = o ? zip_fopen_index(zip, static_cast<zip_uint64_t>(i), 0) : nullptr;
    if (!entry) {
      if (o) std::fclose(o);
      ok = false;
      break;
    }
    zip_int64_t got;
    while ((got = zip_fread(entry, buf.data(), buf.size())) > 0) {
      if (std::fwrite(buf.data(), 1, static_cast<size_t>(got), o) != static_cast<size_t>(got)) ok = false;
    }
    if (got < 0 || zip_fclose(entry) != 0) ok = false;
    if (std::fclose(o) != 0) ok = false;
  }
  // Nothing was changed in the archive, so it is released without writing it back.
  zip_discard(zip);
  fs::remove(temp);
  return ok;
}

// Version 1.0 here is the <from> version of the list the benchmark serves, which offers 1.5.
std::string SettingsXml(const std::string& list_url, const fs::path& install) {
  return "<updater><product><title>Velmora</title><version>1.0</version><updatefile>" + list_url +
         "</updatefile><installpath>" + install.string() +
         "</installpath></product><language>"
         "<string id=\"NEXT\">Next</string></language></updater>";
}

// The whole updater, as a user who answers yes runs it.
bool Install(const std::string& list_url, const fs::path& install) {
  // Starts each run afresh, so that the installed state tested at the end cannot be left over from
  // the previous iteration.
  ResetSettings();
  WriteFile(install / "updater.xml", SettingsXml(list_url, install));
  WriteFile(install / "uninst.xml", "<uninst><entries></entries></uninst>");
  ui::ScriptedBackend ui;
  ui.answers = {1, ui::IDYES, 1};  // question, download, finish
  int code = UpdaterMain(ui, (install / "updater.xml").string());
  return code == 0 && Settings().state == kUpdateInstalled;
}

void BM_InstallAgainstDownloadAndExtract(benchmark::State& state) {
  // The temporary folder is looked up before TMPDIR is redirected below it, since the lookup reads
  // that variable.
  fs::path root = fs::temp_directory_path() / ("velmora_bench_updater_" + std::to_string(getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "tmp");
  setenv("TMPDIR", (root / "tmp").c_str(), 1);
  const std::string& bytes = PackageBytes(root);
  if (bytes.empty()) {
    state.SkipWithError("the package cannot be made");
    return;
  }
  // Bounded: three requests an iteration, and ten minutes at most.
  LoopbackServer server(3 * kIterations + 4, 600000);
  const std::string list_url = server.Url("/list.xml");
  const std::string package_url = server.Url("/package.zip");
  server.Add("/list.xml",
             "<update><product><title>Velmora</title><version><from>1.0</from><to>1.5</to></version>"
             "<updatefile>" +
                 package_url + "</updatefile></product></update>");
  server.Add("/package.zip", bytes);
  if (!server.Start()) {
    state.SkipWithError("no loopback server");
    return;
  }

  std::vector<double> install_wall, plain_wall;
  double install_sys = 0, plain_sys = 0;
  int64_t n = 0;
  // Time is set by hand, so deleting and recreating the folders is not counted.
  for (auto _ : state) {
    fs::path install = root / "install", plain = root / "plain";
    fs::remove_all(install);
    fs::remove_all(plain);
    fs::create_directories(install);
    fs::create_directories(plain);
    Times install_time, plain_time;
    bool ok = true;
    for (int turn = 0; turn < 2; ++turn) {
      // With n = 0 the updater goes first; with n = 1 turn 0 is the plain way and turn 1 the
      // updater. Neither side always gets the warmer caches.
      if ((turn == 0) == (n % 2 == 0)) {
        Times t0 = Now();
        // The call stands left of && so that it runs whatever ok already is.
        ok = Install(list_url, install) && ok;
        install_time = Since(t0);
      } else {
        Times t0 = Now();
        ok = DownloadAndExtract(package_url, root / "tmp/plain.zip", plain) && ok;
        plain_time = Since(t0);
      }
    }
    if (!ok || fs::file_size(install / "data/file49.bin") != kFileSize ||
        fs::file_size(plain / "data/file49.bin") != kFileSize) {
      state.SkipWithError("an install failed");
      break;
    }
    // The benchmark's own time is the updater's alone; the plain way shows only in the counters.
    state.SetIterationTime(install_time.wall);
    install_wall.push_back(install_time.wall);
    plain_wall.push_back(plain_time.wall);
    install_sys += install_time.sys;
    plain_sys += plain_time.sys;
    ++n;
  }
  fs::remove_all(root);
  unsetenv("TMPDIR");
  if (n == 0) return;
  // Sorts its own copy and needs at least one value, which the return above ensures. For 20 values
  // it is the mean of the 10th and 11th.
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
  };
  double install_median = median(install_wall), plain_median = median(plain_wall);
  state.counters["install_ms"] = install_median * 1000.0;
  state.counters["plain_ms"] = plain_median * 1000.0;
  state.counters["ratio"] = install_median / plain_median;
  state.counters["sys_ratio"] = plain_sys > 0 ? install_sys / plain_sys : 0.0;
  state.SetBytesProcessed(n * static_cast<int64_t>(bytes.size()));
}
// The fixed iteration count is also what the server's request limit is computed from: 3 * 20 + 4 =
// 64.
BENCHMARK(BM_InstallAgainstDownloadAndExtract)->Iterations(kIterations)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
