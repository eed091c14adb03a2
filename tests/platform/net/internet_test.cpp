/*
 * Checks the net calls against a LocalHttpServer running in the same process. A test adds its
 * routes, starts the server, opens a session and a request on it, and reads the body through
 * ReadAll, which tells a finished transfer from a failed one. Requests belong to their session,
 * and closing the session closes those still open. The cases cover length and headers, error
 * answers, unreachable addresses, short bodies and aborted transfers.
 */
#include "platform/net/internet.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/platform/net/local_http_server.h"

namespace {

using testing_http::LocalHttpServer;
using testing_http::Route;

// Reads until a call fails or succeeds with 0 bytes, which marks the end. ok holds the result of
// the last call, and the bytes that came before a failure are still returned; reads counts only
// the calls that brought data.
std::string ReadAll(net::Handle* r, bool* ok, uint32_t chunk = 1024, int* reads = nullptr) {
  std::string out;
  std::string buf(chunk, '\0');
  for (;;) {
    uint32_t got = 0;
    *ok = net::NetReadFile(r, buf.data(), chunk, &got);
    if (!*ok || got == 0) break;
    EXPECT_LE(got, chunk);
    if (reads) ++*reads;
    out.append(buf.data(), got);
  }
  return out;
}

std::string Body(size_t n) {
  std::string s(n, '\0');
  // The letters repeat every 26 bytes. As 1024 is no multiple of 26, a lost or doubled piece of
  // that size shifts the letters after it and shows in the comparison.
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(Internet, ReadsTheBodyInPiecesWithItsLengthAndSendsAgentWithoutCache) {
  LocalHttpServer server;
  server.Add("/list.xml", Route{200, Body(5000)});
  server.Start();
  net::Handle* s = net::NetOpen("Velmora Test");
  ASSERT_NE(s, nullptr);
  net::Handle* r = net::NetOpenUrl(s, server.Url("/list.xml"));
  ASSERT_NE(r, nullptr);
  char len[32];
  ASSERT_TRUE(net::NetQueryContentLength(r, len, sizeof len));
  EXPECT_STREQ(len, "5000");
  bool ok = false;
  int reads = 0;
  EXPECT_EQ(ReadAll(r, &ok, 1024, &reads), Body(5000));
  EXPECT_TRUE(ok);
  // Four reads of 1024 bytes bring at most 4096, so 5000 bytes need at least five.
  EXPECT_GE(reads, 5);
  net::NetClose(r);
  net::NetClose(s);
  server.Stop();
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].find("User-Agent: Velmora Test\r\n"), std::string::npos);
  EXPECT_NE(requests[0].find("Cache-Control: no-cache\r\n"), std::string::npos);
}

TEST(Internet, LengthQueryFailsWithoutHeaderAndForTooSmallBuffer) {
  LocalHttpServer server;
  Route none{200, "abc"};
  // With -2 the server leaves out Content-Length, and the client can tell the end of the body only
  // by the closed connection.
  none.announced_length = -2;
  server.Add("/none", none);
  server.Add("/big", Route{200, Body(123456)});
  server.Start();
  net::Handle* s = net::NetOpen("t");
  net::Handle* r = net::NetOpenUrl(s, server.Url("/none"));
  ASSERT_NE(r, nullptr);
  char len[32];
  EXPECT_FALSE(net::NetQueryContentLength(r, len, sizeof len));
  bool ok = false;
  EXPECT_EQ(ReadAll(r, &ok), "abc");
  EXPECT_TRUE(ok);
  net::Handle* big = net::NetOpenUrl(s, server.Url("/big"));
  ASSERT_NE(big, nullptr);
  // The text 123456 needs seven bytes with its terminator, so the query must fail and not cut the
  // number short.
  char small[4];
  EXPECT_FALSE(net::NetQueryContentLength(big, small, sizeof small));
  net::NetClose(s);  // closes its requests too
}

TEST(Internet, AnErrorStatusIsAnAnswerButAnUnreachableAddressFailsToOpen) {
  LocalHttpServer server(4);
  server.Start();
  net::Handle* s = net::NetOpen("t");
  net::Handle* missing = net::NetOpenUrl(s, server.Url("/missing"));
  ASSERT_NE(missing, nullptr);
  bool ok = false;
  EXPECT_EQ(ReadAll(missing, &ok), "not found");
  EXPECT_TRUE(ok);
  int port_gone;
  {
    LocalHttpServer closed(0);
    port_gone = std::stoi(closed.Url("").substr(17));
  }
  EXPECT_EQ(net::NetOpenUrl(s, "http://127.0.0.1:" + std::to_string(port_gone) + "/x"), nullptr);
  EXPECT_EQ(net::NetOpenUrl(s, "file:///etc/passwd"), nullptr);
  EXPECT_EQ(net::NetOpenUrl(nullptr, server.Url("/x")), nullptr);
  net::NetClose(s);
}

TEST(Internet, ShortBodyIsAFailureNotAnEnd) {
  LocalHttpServer server;
  Route shortened{200, Body(3000)};
  // The server sends 3000 bytes and closes, though it announced 10000; the client must hand over
  // what came and then report failure.
  shortened.announced_length = 10000;
  server.Add("/short", shortened);
  server.Start();
  net::Handle* s = net::NetOpen("t");
  net::Handle* r = net::NetOpenUrl(s, server.Url("/short"));
  ASSERT_NE(r, nullptr);
  bool ok = true;
  std::string got = ReadAll(r, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(got, Body(3000));
  net::NetClose(s);
}

TEST(Internet, AbortEndsASlowTransfer) {
  LocalHttpServer server;
  Route slow{200, Body(1 << 20)};
  // 1 MiB in pieces of 1024 bytes with 20 ms after each takes over 20 seconds, so the abort comes
  // long before the end.
  slow.piece = 1024;
  slow.pause_ms = 20;
  server.Add("/slow", slow);
  server.Start();
  // The request is given the address of this flag, so the flag has to outlive it; the session is
  // closed before the flag goes out of scope.
  std::atomic<bool> abort{false};
  net::Handle* s = net::NetOpen("t");
  net::Handle* r = net::NetOpenUrl(s, server.Url("/slow"), &abort);
  ASSERT_NE(r, nullptr);
  char buf[1024];
  uint32_t got = 0;
  ASSERT_TRUE(net::NetReadFile(r, buf, sizeof buf, &got));
  EXPECT_GT(got, 0u);
  abort = true;
  EXPECT_FALSE(net::NetReadFile(r, buf, sizeof buf, &got));
  EXPECT_EQ(got, 0u);
  net::NetClose(s);
}

}  // namespace
