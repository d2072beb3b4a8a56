// One POST through WinHTTP: JSON body out, status and body back.
#pragma once

#include <string>

struct bridge_http_result {
    int status = 0;       // HTTP status; 0 when no answer came
    std::string body;     // the reply body (at most 8 MB)
    std::string failure;  // why nothing came back, when status is 0
};

// Posts the body to the address with "Authorization: Bearer key" when a key is
// given.  Every stage of the request is limited to timeout_ms; the caller
// bounds the whole run.  Returns 1 when the server answered (any status).
int bridge_http_post(const std::string& address, const std::string& key, const std::string& body, int timeout_ms,
                     bridge_http_result& result);

// Whether the address names this machine (127.x.x.x, ::1 or localhost).
bool bridge_address_is_loopback(const std::string& address);
// Whether the address uses https.
bool bridge_address_is_secure(const std::string& address);
