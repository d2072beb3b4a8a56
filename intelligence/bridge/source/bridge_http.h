// One POST through WinHTTP: JSON body out, status and body back.
#pragma once

#include <string>

struct bridge_http_result {
    int status = 0;       // HTTP status; 0 when no answer came
    std::string body;     // the reply body (at most 8 MB)
    std::string failure;  // why nothing came back, when status is 0
    std::string location; // where a redirect (3xx) pointed
};

// Posts the body to the address with "Authorization: Bearer key" when a key is
// given; a request with a key never follows a redirect (the 3xx comes back as
// the status, with its Location).  Every stage of the request is limited to timeout_ms; the caller
// bounds the whole run.  Returns 1 when the server answered (any status).
int bridge_http_post(const std::string& address, const std::string& key, const std::string& body, int timeout_ms,
                     bridge_http_result& result);

// Whether the address names this machine: an IPv4 address in 127.0.0.0/8,
// ::1 (or ::ffff:127.x.x.x), or the name localhost.  Other names are not
// looked up: "127.example.net" is another machine as far as the key goes.
bool bridge_address_is_loopback(const std::string& address);
// The same rule on a host as written in an address ("[::1]" or "::1").
bool bridge_host_is_loopback(const std::string& host);
// Whether the address uses https.
bool bridge_address_is_secure(const std::string& address);
