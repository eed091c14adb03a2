// HTTP responses from arbitrary bytes, as the Updater's worker receives its
// update list: the input is the whole response (status line, headers,
// body) a server on 127.0.0.1 sends to every request of the run. The
// worker's steps follow: the request opened, the Content-Length asked
// for, the body read in the worker's pieces up to the list's limit, then
// parsed and searched for an update. No request leaves the machine: the
// server listens on the loopback address only, and every other address
// (a redirect's too) goes through a proxy address nobody answers on.
// A body the worker reads is never longer than the response it came in.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <tinyxml.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/base/xml_nesting.h"
#include "platform/net/internet.h"
#include "updater/update_worker.h"

namespace {

class ResponseServer {
 public:
  ResponseServer() {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd_, 16) != 0) std::abort();
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    std::thread([this] { Serve(); }).detach();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/update.xml"; }
  void Set(std::string response) {
    std::lock_guard<std::mutex> lock(mutex_);
    response_ = std::move(response);
  }

 private:
  void Serve() {
    for (;;) {
      const int c = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c < 0) continue;
      // The request's head, then the response, then the end of the
      // connection: no response waits for more than it was given.
      std::string head;
      char buffer[4096];
      while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        pollfd p{c, POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0) break;
        const ssize_t n = recv(c, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        head.append(buffer, static_cast<size_t>(n));
      }
      std::string response;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        response = response_;
      }
      for (size_t done = 0; done < response.size();) {
        const ssize_t n = send(c, response.data() + done, response.size() - done, MSG_NOSIGNAL);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
      }
      shutdown(c, SHUT_WR);
      close(c);
    }
  }

  int fd_ = -1;
  int port_ = 0;
  std::mutex mutex_;
  std::string response_;
};

// The worker's piece size and the list's limit.
constexpr uint32_t kPiece = 4096;
constexpr size_t kListLimit = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ResponseServer* server = [] {
    // Set before the transfer library starts: only 127.0.0.1 is reached
    // directly; anything else meets a closed port.
    for (const char* name : {"http_proxy", "https_proxy", "all_proxy", "HTTPS_PROXY", "ALL_PROXY"})
      setenv(name, "http://127.0.0.1:1", 1);
    setenv("no_proxy", "127.0.0.1", 1);
    setenv("NO_PROXY", "127.0.0.1", 1);
    return new ResponseServer;
  }();
  static net::Handle* session = net::NetOpen("Velmora");
  if (!session) std::abort();
  server->Set(std::string(reinterpret_cast<const char*>(data), size));

  const std::atomic<bool> stop{false};
  net::Handle* request = net::NetOpenUrl(session, server->Url(), &stop);
  if (!request) return 0;
  const int64_t announced = GetContentLength(request);
  (void)announced;
  std::string list;
  bool whole = true;
  char piece[kPiece];
  for (;;) {
    uint32_t got = 0;
    if (!net::NetReadFile(request, piece, kPiece, &got)) {
      whole = false;
      break;
    }
    if (got == 0) break;
    if (got > kPiece) std::abort();
    if (list.size() + got > kListLimit - 1) {
      whole = false;
      break;
    }
    list.append(piece, got);
  }
  net::NetClose(request);
  if (list.size() > size) std::abort();

  if (!whole || !xml_nesting::Within(list)) return 0;
  TiXmlDocument doc;
  doc.Parse(list.c_str());
  if (doc.Error()) return 0;
  const TiXmlElement* root = doc.FirstChildElement("update");
  if (!root) root = doc.FirstChildElement("updater");
  if (root) {
    float target = 1.0f;
    ChooseUpdate(root, "Velmora", 1.0f, &target);
  }
  return 0;
}
