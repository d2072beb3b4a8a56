/*
 * Turns one local API request into at most one message for the host. The head is checked first, in
 * this order: method, path, an Origin header, then the token. The body is then read as a GICP
 * envelope and rebuilt from its class, order and incantation under this option's identity. The
 * host's reply comes back as the body, and the HTTP status is taken from its result element. The
 * host is reached only through the caller's send function, and only after every check has passed.
 */
#include "localapi_request.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "localapi_token.h"
#include "nivoapi_gicp.h"
#include "nivoapi_xml.h"

namespace {

// Fills content with the text between open and close, without the tags. It returns false when the
// range cannot be bound or narrowed, and in that case content is left untouched.
bool element(const std::string& text, const char* open, const char* close, std::string& content) {
    xml_range r;
    if (!xml_range_bind(&r, text.c_str()) || !xml_range_narrow(&r, open, close)) return false;
    content.assign(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
    return true;
}

// Builds a text answer for refusals. A newline is added so that a terminal shows the message on a
// line of its own.
localapi_http_answer plain(int status, const std::string& text) {
    localapi_http_answer answer;
    answer.status = status;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body = text + "\n";
    return answer;
}

}  // namespace

// Returns 1 with envelope filled, or 0 with refusal filled. The two outputs never carry meaning at
// the same time.
int localapi_forward_envelope(const std::string& body, const std::string& identity, std::string& envelope,
                              localapi_http_answer& refusal) {
    std::string witchcraft, class_name, order, incantation;
    // Class and order are looked for only inside the witchcraft element. The incantation is looked
    // for in the whole body.
    if (!element(body, "<witchcraft>", "</witchcraft>", witchcraft) ||
        !element(witchcraft, "<class>", "</class>", class_name) || !element(witchcraft, "<order>", "</order>", order) ||
        !element(body, "<incantation>", "</incantation>", incantation)) {
        refusal = plain(400, "The body must be a GICP envelope with witchcraft (class, order) and incantation.");
        return 0;
    }
    // The comparison is exact and case-sensitive, so class "talk" with order "EXECUTION" gets the
    // 403.
    bool allowed = (class_name == "TALK" && order == "EXECUTION") || (class_name == "NOTICE" && order == "REQUEST") ||
                   (class_name == "MOTION" && order == "EXECUTION");
    if (!allowed) {
        refusal = plain(403, "Only TALK EXECUTION, NOTICE REQUEST and MOTION EXECUTION are accepted.");
        return 0;
    }
    // The request speaks for this option and goes to the host only, whatever
    // master and follower the caller wrote.
    char master[300], witch[300];
    std::snprintf(master, sizeof master, GICP_PLACE_OPTION, identity.c_str());
    std::snprintf(witch, sizeof witch, GICP_WITCHCRAFT, class_name.c_str(), order.c_str());
    // The first call only measures. Its size includes a terminating byte, which the resize below
    // drops: a size of 120 gives a 120-byte buffer and then a 119-character envelope.
    int size = gicp_format(nullptr, 0, master, GICP_PLACE_MASCOT, witch, incantation.c_str());
    if (size <= 0) {
        refusal = plain(400, "The envelope could not be rebuilt.");
        return 0;
    }
    envelope.assign(static_cast<std::size_t>(size), '\0');
    gicp_format(envelope.data(), size, master, GICP_PLACE_MASCOT, witch, incantation.c_str());
    envelope.resize(static_cast<std::size_t>(size - 1));
    return 1;
}

// Status 0 means the request may go on to its body. Any other status is the final answer, and no
// body is read.
localapi_http_answer localapi_answer_head(const localapi_http_request& request, const std::string& token) {
    if (request.method != "POST") {
        localapi_http_answer answer = plain(405, "Use POST.");
        answer.headers.push_back({"Allow", "POST"});
        return answer;
    }
    if (request.path != "/gicp" && request.path != "/") return plain(404, "POST GICP envelopes to /gicp.");
    // Programs do not send Origin; browsers do, with every cross-site POST a
    // web page makes.  A page never drives the character, whatever it holds.
    if (request.has_origin) return plain(403, "Requests from web pages are refused.");
    if (!localapi_token_matches(request.token, token)) {
        localapi_http_answer answer = plain(401, "The X-Nivo-Token header must hold the token from localapi.ini.");
        answer.headers.push_back({"WWW-Authenticate", "Bearer realm=\"Nivo Mascot local API\""});
        return answer;
    }
    localapi_http_answer go_on;
    go_on.status = 0;
    return go_on;
}

// A reply without a result element gives 500, and so does a result not in the table.
int localapi_status_of_reply(const std::string& reply) {
    std::string result;
    if (!element(reply, "<result>", "</result>", result)) return 500;
    const std::pair<const char*, int> statuses[] = {{"OK", 200},       {"BADREQUEST", 400},   {"NOTEXIST", 404},
                                                    {"CONFLICT", 409}, {"NOTSUPPORTED", 501}, {"STANDBY", 503}};
    for (const auto& [text, status] : statuses)
        if (result == text) return status;
    return 500;
}

// The default content type stays the XML one for a forwarded reply. Refusals are plain text.
localapi_http_answer localapi_answer(const localapi_http_request& request, const std::string& token,
                                     const std::string& identity,
                                     const std::function<std::string(const std::string&)>& send) {
    localapi_http_answer head = localapi_answer_head(request, token);
    if (head.status != 0) return head;
    std::string envelope;
    localapi_http_answer refusal;
    if (!localapi_forward_envelope(request.body, identity, envelope, refusal)) return refusal;
    std::string reply = send(envelope);
    // An empty string is the only sign that no reply came.
    if (reply.empty()) return plain(503, "The mascot did not answer.");
    localapi_http_answer answer;
    answer.status = localapi_status_of_reply(reply);
    answer.body = reply;
    return answer;
}
