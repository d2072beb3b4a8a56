// One HTTP request of the local API, from bytes to the answer: the request
// line, headers and body read, the token checked, the envelope checked and
// rebuilt so that only TALK EXECUTION, NOTICE REQUEST and MOTION EXECUTION
// reach the host, sent in this option's name to the host itself.
#pragma once

#include <functional>
#include <string>

struct localapi_http_request {
    std::string method, path, token, body;
};

struct localapi_http_answer {
    int status = 200;
    std::string content_type = "application/xml; charset=utf-8";
    std::string body;
};

// Reads a complete request (headers and a Content-Length body).  Returns 1
// when complete, 0 when more bytes are needed, -1 when it is malformed or too
// large (answered 400).
int localapi_parse_request(const std::string& bytes, localapi_http_request& request);

// What to forward for a GICP envelope: the same class, order and incantation,
// from this option (by identity) to the host.  Returns 0 and the refusal when
// the envelope is malformed (400) or asks for another class (403).
int localapi_forward_envelope(const std::string& body, const std::string& identity, std::string& envelope,
                              localapi_http_answer& refusal);

// The whole answer to a request: 405, 404, 401 (token missing or wrong; then
// nothing reaches the host), 400, 403, or the host's reply with 200.  The host
// is reached through send, which returns the reply text (empty: none came).
localapi_http_answer localapi_answer(const localapi_http_request& request, const std::string& token,
                                     const std::string& identity,
                                     const std::function<std::string(const std::string&)>& send);
