/*
 * Answers HTTP requests from a table of routes on a thread of its own. The constructor already
 * binds and listens, so Url is valid before Start; Start launches the thread and Stop, which the
 * destructor also calls, ends it. Connections are served one after another, so a slow route holds
 * up the next client. The routes and the recorded request heads are shared with the test's thread
 * under one mutex, while the stop flag and the count of broken transfers are atomic.
 */
#pragma once
// A tiny HTTP/1.0 server on 127.0.0.1 for tests: fixed routes, one request
// per connection, a bounded number of requests and a bounded lifetime. It
// never listens on any other address.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testing_http {

// An announced length of 0 or more is sent as it stands, even when it disagrees with the body,
// which lets a test act out a transfer cut short. A piece of 0 sends the whole body at once.
struct Route {
  int status = 200;
  std::string body;
  // Content-Length to announce; -1: the body's size; -2: none.
  long long announced_length = -1;
  // Send the body in pieces of this size with a pause between them.
  size_t piece = 0;
  int pause_ms = 0;
};

class LocalHttpServer {
 public:
  explicit LocalHttpServer(int max_requests = 32, int lifetime_ms = 30000)
      : max_requests_(max_requests), lifetime_ms_(lifetime_ms) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname reads back below, so several
    // servers can run side by side.
    addr.sin_port = 0;
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd_, 8);
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
  }
  ~LocalHttpServer() { Stop(); }

  void Add(const std::string& path, Route route) {
    std::lock_guard lock(mutex_);
    routes_[path] = std::move(route);
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

  void Start() {
    thread_ = std::thread([this] { Serve(); });
  }
  // The thread is joined before the socket is closed, as it could otherwise poll a descriptor that
  // is closed or already reused. A second call finds nothing to join and fd_ at -1, and does
  // nothing.
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

  // Raw request heads received, in order.
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Counts the answers whose body could not be sent on; an answer given up because of Stop or the
  // deadline is not counted.
  int Aborted() const { return aborted_; }

 private:
  void Serve() {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(lifetime_ms_);
    int served = 0;
    while (!stop_ && served < max_requests_ && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd_, POLLIN, 0};
      // The short wait lets the loop look at the stop flag and the deadline about every 50 ms
      // while no client comes.
      if (poll(&p, 1, 50) <= 0) continue;
      int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // Counts accepted connections, so a client that connects and sends nothing uses up one of
      // the allowed requests too.
      ++served;
      // A client that stops reading cannot hold the server for longer.
      timeval limit{10, 0};
      setsockopt(c, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
      Handle(c, deadline);
      close(c);
    }
  }

  void Handle(int c, std::chrono::steady_clock::time_point deadline) {
    std::string head;
    char buf[2048];
    // Reads up to the blank line that ends the head, or to about 64 KiB. A client that closes or
    // stays silent for two seconds before that gets no answer and is not recorded.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
      pollfd p{c, POLLIN, 0};
      if (poll(&p, 1, 2000) <= 0) return;
      ssize_t n = recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      head.append(buf, static_cast<size_t>(n));
    }
    Route route;
    bool found = false;
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(head);
      size_t sp1 = head.find(' '), sp2 = head.find(' ', sp1 + 1);
      // The path lies between the first two spaces: in "GET /list.xml HTTP/1.0" they are at 3 and
      // 13, which gives the 9 characters of /list.xml.
      std::string path = head.substr(sp1 + 1, sp2 - sp1 - 1);
      auto it = routes_.find(path);
      if (it != routes_.end()) {
        // The route is copied so that the lock is not held while a slow body is sent.
        route = it->second;
        found = true;
      }
    }
    if (!found) {
      route.status = 404;
      route.body = "not found";
    }
    std::string out = "HTTP/1.0 " + std::to_string(route.status) + (route.status == 200 ? " OK" : " Error") + "\r\n";
    long long length = route.announced_length == -1 ? static_cast<long long>(route.body.size()) : route.announced_length;
    if (length >= 0) out += "Content-Length: " + std::to_string(length) + "\r\n";
    out += "Connection: close\r\n\r\n";
    if (!SendAll(c, out)) return;
    // For an empty body this is 0, but the loop below is then not entered, so a step of 0 cannot
    // make it run forever.
    size_t piece = route.piece ? route.piece : route.body.size();
    for (size_t pos = 0; pos < route.body.size(); pos += piece) {
      if (stop_ || std::chrono::steady_clock::now() >= deadline) return;
      if (!SendAll(c, route.body.substr(pos, piece))) {
        ++aborted_;
        return;
      }
      if (route.pause_ms) std::this_thread::sleep_for(std::chrono::milliseconds(route.pause_ms));
    }
  }

  static bool SendAll(int c, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
      // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a connection
      // closed by the client into an error return; the signal would end the test process.
      ssize_t n = send(c, data.data() + done, data.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }

  int fd_ = -1;
  int port_ = 0;
  int max_requests_;
  int lifetime_ms_;
  std::atomic<bool> stop_{false};
  std::atomic<int> aborted_{0};
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, Route> routes_;
  std::vector<std::string> requests_;
};

}  // namespace testing_http
