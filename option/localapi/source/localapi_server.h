// The listener of the local API: HTTP/1.1 on 127.0.0.1 only, served by
// Boost.Beast over Asio.  Many connections at once, each with a deadline for
// the whole request (a caller that sends nothing, half a request, or a byte
// now and then is cut off when it passes, and holds no one else up meanwhile),
// limits on the header and the body, "Expect: 100-continue" answered after
// the head was checked, one request per connection.
//
// Threads: start and stop run on the host's user-interface thread (inside the
// option's load).  A few serving threads run the connections; the handler is
// called on one of them and forwards to the host from there (a slow host holds
// that thread only).  Each serving thread holds a reference on this library,
// so its code stays mapped if the host unloads the option while a request is
// still being answered.
#pragma once

#include <functional>
#include <string>

#include "localapi_request.h"

// What one request may take: its head and body are read within this time or
// the connection is closed.
constexpr int localapi_request_seconds = 10;
// Header and body sizes past which a request is refused (431, 413).
constexpr std::size_t localapi_header_limit = 16 * 1024;
constexpr std::size_t localapi_body_limit = 64 * 1024;
// Connections open at once past which new ones are closed straight away.
constexpr int localapi_connection_limit = 128;

// Answers a request whose head has been read: a refusal (405, 404, 403, 401)
// made before the body is read, or status 0 to read the body and go on.
using localapi_head_check = std::function<localapi_http_answer(const localapi_http_request&)>;
using localapi_handler = std::function<localapi_http_answer(const localapi_http_request&)>;

// Binds 127.0.0.1:port and starts serving.  Returns 1, or 0 with the reason.
int localapi_server_start(int port, localapi_head_check check, localapi_handler handler, std::string& reason);
// Stops listening and waits a little for requests in progress.
void localapi_server_stop();
// The address the listener is bound to, as "a.b.c.d:port" (empty when none).
std::string localapi_server_address();
