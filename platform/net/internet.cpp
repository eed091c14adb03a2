/*
 * Downloads HTTP bodies through libcurl, letting the caller pull the bytes at its own pace.
 * NetOpen makes a session that holds the agent and the set of its open requests. NetOpenUrl and
 * NetReadFile both run the transfer through Drive, which returns as soon as unread bytes are
 * buffered or the transfer ends; OnBody fills that buffer from inside Drive. No lock guards a
 * Handle, so calls on one session and its requests must not overlap between threads.
 */
#include "platform/net/internet.h"

#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "platform/net/internet_testing.h"

namespace net {

namespace {

std::once_flag g_global_init;

// Drive checks the abort flag between waits, so this limits how long a silent connection can delay
// noticing it.
constexpr int kWaitSliceMs = 100;
constexpr long kStallSeconds = 60;
std::atomic<long> g_stall_seconds{kStallSeconds};

}  // namespace

struct Handle {
  bool is_session = false;
  // Session.
  std::string agent;
  // Open requests, freed along with the session; closing one request alone takes it out first, so
  // it is not freed twice.
  std::set<Handle*> requests;
  // Request.
  Handle* session = nullptr;
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  // Not owned: Drive loads it during each read, so it must outlive the request.
  const std::atomic<bool>* abort = nullptr;
  std::string body;       // received and not yet read
  size_t body_pos = 0;
  bool finished = false;  // the transfer has ended
  CURLcode result = CURLE_OK;
};

namespace {

// Called by libcurl within curl_multi_perform. Returning less than it was given would make libcurl
// fail the transfer.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* h = static_cast<Handle*>(user);
  if (h->body_pos == h->body.size()) {
    h->body.clear();
    h->body_pos = 0;
  }
  h->body.append(data, size * count);
  return size * count;
}

bool Aborted(const Handle* h) { return h->abort && h->abort->load(); }

// Lets the transfer run until it has body bytes for the reader or has ended.
// Returns false when it failed or was aborted.
bool Drive(Handle* h) {
  while (!h->finished && h->body_pos == h->body.size()) {
    if (Aborted(h)) return false;
    int running = 0;
    if (curl_multi_perform(h->multi, &running) != CURLM_OK) return false;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(h->multi, &left)) {
      if (msg->msg == CURLMSG_DONE) {
        h->finished = true;
        h->result = msg->data.result;
      }
    }
    if (h->finished || h->body_pos < h->body.size()) break;
    curl_multi_poll(h->multi, nullptr, 0, kWaitSliceMs, nullptr);
  }
  if (Aborted(h)) return false;
  // Bytes that arrived before a failure are still handed out. If a transfer breaks after 500
  // bytes, reads of 200 give 200, 200 and 100, and the next one fails.
  return h->body_pos < h->body.size() || h->result == CURLE_OK;
}

void CloseRequest(Handle* h) {
  // The easy handle must leave the multi handle before either is cleaned up, and the header list
  // goes last because the easy handle refers to it. The null checks let NetOpenUrl pass a
  // half-built request.
  if (h->multi && h->easy) curl_multi_remove_handle(h->multi, h->easy);
  if (h->easy) curl_easy_cleanup(h->easy);
  if (h->multi) curl_multi_cleanup(h->multi);
  if (h->headers) curl_slist_free_all(h->headers);
  delete h;
}

}  // namespace

Handle* NetOpen(const std::string& agent) {
  bool ok = true;
  std::call_once(g_global_init, [&] { ok = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
  if (!ok) return nullptr;
  auto* s = new Handle;
  s->is_session = true;
  s->agent = agent;
  return s;
}

Handle* NetOpenUrl(Handle* session, const std::string& url, const std::atomic<bool>* abort) {
  if (!session || !session->is_session) return nullptr;
  auto* h = new Handle;
  h->session = session;
  h->abort = abort;
  h->multi = curl_multi_init();
  h->easy = curl_easy_init();
  if (!h->multi || !h->easy) {
    CloseRequest(h);
    return nullptr;
  }
  CURL* e = h->easy;
  curl_easy_setopt(e, CURLOPT_URL, url.c_str());
  curl_easy_setopt(e, CURLOPT_USERAGENT, session->agent.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, 30L);
  // A server that stops sending for a minute has failed.
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, g_stall_seconds.load());
  // Always from the server: no proxy or cache may answer with an old copy.
  h->headers = curl_slist_append(h->headers, "Cache-Control: no-cache");
  h->headers = curl_slist_append(h->headers, "Pragma: no-cache");
  // libcurl keeps this pointer without copying the list, so the list has to live as long as the
  // easy handle.
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, h->headers);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, h);
  curl_multi_add_handle(h->multi, e);
  // The request stands once its response has begun; a transfer that breaks
  // off later fails the read that reaches the break.
  if (!Drive(h)) {
    CloseRequest(h);
    return nullptr;
  }
  session->requests.insert(h);
  return h;
}

bool NetReadFile(Handle* request, void* buffer, uint32_t size, uint32_t* read) {
  if (read) *read = 0;
  if (!request || request->is_session || !buffer || !read) return false;
  if (size == 0) return true;
  if (!Drive(request)) return false;
  size_t available = request->body.size() - request->body_pos;
  // Hands out only what is buffered, so a short read is not the end of the body. At the end Drive
  // succeeds with nothing buffered and the count is 0.
  size_t n = available < size ? available : size;
  std::memcpy(buffer, request->body.data() + request->body_pos, n);
  request->body_pos += n;
  *read = static_cast<uint32_t>(n);
  return true;
}

bool NetQueryContentLength(Handle* request, char* text, uint32_t length) {
  if (!request || request->is_session || !text || length == 0) return false;
  curl_off_t size = -1;
  if (curl_easy_getinfo(request->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &size) != CURLE_OK || size < 0)
    return false;
  char buf[32];
  int n = std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(size));
  // The terminator needs room too: "1234" fits a length of 5 but not 4.
  if (n < 0 || static_cast<uint32_t>(n) >= length) return false;
  std::memcpy(text, buf, static_cast<size_t>(n) + 1);
  return true;
}

void NetClose(Handle* handle) {
  if (!handle) return;
  if (handle->is_session) {
    // Uses CloseRequest because NetClose would erase from the set while this loop walks it.
    for (Handle* r : handle->requests) CloseRequest(r);
    delete handle;
    return;
  }
  if (handle->session) handle->session->requests.erase(handle);
  CloseRequest(handle);
}

}  // namespace net

void net_test::SetStallSeconds(long seconds) { net::g_stall_seconds = seconds > 0 ? seconds : net::kStallSeconds; }
