#include "localapi_request.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "localapi_token.h"
#include "nivoapi_gicp.h"
#include "nivoapi_xml.h"

namespace {

const std::size_t header_limit = 16 * 1024;
const std::size_t body_limit = 64 * 1024;

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool element(const std::string& text, const char* open, const char* close, std::string& content) {
    xml_range r;
    if (!xml_range_bind(&r, text.c_str()) || !xml_range_narrow(&r, open, close)) return false;
    content.assign(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
    return true;
}

localapi_http_answer plain(int status, const std::string& text) {
    localapi_http_answer answer;
    answer.status = status;
    answer.content_type = "text/plain; charset=utf-8";
    answer.body = text + "\n";
    return answer;
}

}  // namespace

int localapi_parse_request(const std::string& bytes, localapi_http_request& request) {
    std::size_t end = bytes.find("\r\n\r\n");
    if (end == std::string::npos) return bytes.size() > header_limit ? -1 : 0;
    if (end > header_limit) return -1;
    request = {};
    std::size_t line_end = bytes.find("\r\n");
    std::string first = bytes.substr(0, line_end);
    std::size_t space1 = first.find(' '), space2 = first.rfind(' ');
    if (space1 == std::string::npos || space2 == space1) return -1;
    request.method = first.substr(0, space1);
    request.path = first.substr(space1 + 1, space2 - space1 - 1);
    long long length = 0;
    for (std::size_t at = line_end + 2; at < end;) {
        std::size_t next = bytes.find("\r\n", at);
        std::string line = bytes.substr(at, next - at);
        at = next + 2;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        std::string name = lower(trim(line.substr(0, colon))), value = trim(line.substr(colon + 1));
        if (name == "content-length") {
            char* stop = nullptr;
            length = std::strtoll(value.c_str(), &stop, 10);
            if (stop == value.c_str() || *stop || length < 0 || static_cast<std::size_t>(length) > body_limit)
                return -1;
        } else if (name == "x-nivo-token") {
            request.token = value;
        } else if (name == "authorization" && lower(value.substr(0, 7)) == "bearer ") {
            request.token = trim(value.substr(7));
        } else if (name == "transfer-encoding") {
            return -1;  // a body needs its length
        }
    }
    std::size_t have = bytes.size() - (end + 4);
    if (have < static_cast<std::size_t>(length)) return 0;
    request.body = bytes.substr(end + 4, static_cast<std::size_t>(length));
    return 1;
}

int localapi_forward_envelope(const std::string& body, const std::string& identity, std::string& envelope,
                              localapi_http_answer& refusal) {
    std::string witchcraft, class_name, order, incantation;
    if (!element(body, "<witchcraft>", "</witchcraft>", witchcraft) ||
        !element(witchcraft, "<class>", "</class>", class_name) || !element(witchcraft, "<order>", "</order>", order) ||
        !element(body, "<incantation>", "</incantation>", incantation)) {
        refusal = plain(400, "The body must be a GICP envelope with witchcraft (class, order) and incantation.");
        return 0;
    }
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

localapi_http_answer localapi_answer(const localapi_http_request& request, const std::string& token,
                                     const std::string& identity,
                                     const std::function<std::string(const std::string&)>& send) {
    if (request.method != "POST") {
        localapi_http_answer answer = plain(405, "Use POST.");
        return answer;
    }
    if (request.path != "/gicp" && request.path != "/") return plain(404, "POST GICP envelopes to /gicp.");
    if (!localapi_token_matches(request.token, token))
        return plain(401, "The X-Nivo-Token header must hold the token from localapi.ini.");
    std::string envelope;
    localapi_http_answer refusal;
    if (!localapi_forward_envelope(request.body, identity, envelope, refusal)) return refusal;
    std::string reply = send(envelope);
    if (reply.empty()) return plain(503, "The mascot did not answer.");
    localapi_http_answer answer;
    answer.body = reply;
    return answer;
}
