#pragma once
// HTTP downloads shaped after the calls the Updater makes: open a session
// with a user agent, open an address (always fetched anew from the server,
// never from a cache), ask for the response's Content-Length, read the body
// in pieces, close. Backed by libcurl. Only http and https are spoken.
#include <atomic>
#include <cstdint>
#include <string>

namespace net {

struct Handle;  // a session or a request

// A session for the agent name. Null when the transfer library cannot start.
Handle* NetOpen(const std::string& agent);

// Starts a request for url on the session and waits until its response
// begins. abort (optional) is read between network waits: once it is set the
// request fails. Null when the address cannot be reached; a server that
// answers at all, with an error status too, gives a request whose body is
// its answer (the caller finds that it is not what it asked for).
Handle* NetOpenUrl(Handle* session, const std::string& url, const std::atomic<bool>* abort = nullptr);

// Reads up to size bytes of the body. true with read == 0 at the end of the
// body; false when the transfer failed or was aborted.
bool NetReadFile(Handle* request, void* buffer, uint32_t size, uint32_t* read);

// The Content-Length header as text (at most length - 1 characters and a
// terminator). false when the response has none.
bool NetQueryContentLength(Handle* request, char* text, uint32_t length);

// Closes a request or a session (its requests first). Null is allowed.
void NetClose(Handle* handle);

}  // namespace net
