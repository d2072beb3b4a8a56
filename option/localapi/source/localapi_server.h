// The listener of the local API: a socket bound to 127.0.0.1 only, served by
// one thread that takes one connection at a time.
//
// Threads: start and stop run on the host's user-interface thread (inside the
// option's load); the serving thread owns the sockets it accepts and calls the
// handler, which forwards to the host from that thread.
#pragma once

#include <functional>
#include <string>

#include "localapi_request.h"

using localapi_handler = std::function<localapi_http_answer(const localapi_http_request&)>;

// Binds 127.0.0.1:port and starts serving.  Returns 1, or 0 with the reason.
int localapi_server_start(int port, localapi_handler handler, std::string& reason);
// Stops listening and waits a little for a request in progress.
void localapi_server_stop();
// The address the listener is bound to, as "a.b.c.d:port" (empty when none).
std::string localapi_server_address();
