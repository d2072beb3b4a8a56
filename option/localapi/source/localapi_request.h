// One HTTP request of the local API, once the server has read it: the head
// checked (method, path, a browser's Origin, the token) before the body is
// read, the envelope checked and rebuilt so that only TALK EXECUTION, NOTICE
// REQUEST and MOTION EXECUTION reach the host, sent in this option's name to
// the host itself, and the host's result told by the HTTP status.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

struct localapi_http_request {
    std::string method, path, token, body;
    bool has_origin = false;  // an Origin header came (browsers send one)
    std::string origin;
};

struct localapi_http_answer {
    int status = 200;  // 0 from the head check: go on and read the body
    std::string content_type = "application/xml; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // Allow, WWW-Authenticate
};

// The answer to a request's head, before its body is read: 405 with Allow for
// a method other than POST (HEAD and OPTIONS too), 404 for another path, 403
// for a request that names a web page as its Origin (a browser, which must
// never drive the character, token or not), 401 with WWW-Authenticate when
// the token is missing or wrong; status 0 when the request may go on.
localapi_http_answer localapi_answer_head(const localapi_http_request& request, const std::string& token);

// What to forward for a GICP envelope: the same class, order and incantation,
// from this option (by identity) to the host.  Returns 0 and the refusal when
// the envelope is malformed (400) or asks for another class (403).
int localapi_forward_envelope(const std::string& body, const std::string& identity, std::string& envelope,
                              localapi_http_answer& refusal);

// The HTTP status that tells the host's result: OK 200, BADREQUEST 400,
// NOTEXIST 404, CONFLICT 409 (a talk of equal or higher priority plays),
// NOTSUPPORTED 501, STANDBY 503, anything else 500.  The body is always the
// host's reply envelope.
int localapi_status_of_reply(const std::string& reply);

// The whole answer to a request: the head's refusals, then 400 or 403 for the
// envelope, or the host's reply with the status of its result.  The host is
// reached through send, which returns the reply text (empty: none came, 503).
localapi_http_answer localapi_answer(const localapi_http_request& request, const std::string& token,
                                     const std::string& identity,
                                     const std::function<std::string(const std::string&)>& send);
