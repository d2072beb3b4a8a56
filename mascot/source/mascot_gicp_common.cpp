// The reply builders every host handler answers with.
#include <cstring>

#include "mascot_gicp.h"
#include "nivoapi_xml.h"

int gicp_reply_incantation(const std::string& incantation, char** buffer, int* size, int extra) {
    // The request is freed before the reply is built, so the caller must not use it afterwards,
    // even when no reply can be made.
    if (*buffer) gicp_free(*buffer, MASCOT_UNIT, __FILE__, __LINE__);
    int needed =
        gicp_format(nullptr, 0, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN, incantation.c_str());
    // needed counts the terminator: with needed 101 and extra 2, 102 zeroed bytes hold the 100
    // characters followed by two zeros.
    int allocated = needed - 1 + extra;  // the text's length plus extra bytes
    char* reply = needed > 0 ? gicp_malloc(allocated, MASCOT_UNIT, __FILE__, __LINE__) : nullptr;
    if (reply) {
        std::memset(reply, 0, static_cast<std::size_t>(allocated));
        gicp_format(reply, allocated, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN,
                    incantation.c_str());
    }
    *buffer = reply;
    *size = reply ? allocated : 0;
    // Returns 1 even when no reply could be allocated; the caller then has a null buffer and size
    // 0.
    return 1;
}

int gicp_reply_result(int kind, char** buffer, int* size) {
    return gicp_reply_incantation(std::string("<result>") + gicp_result_text(kind) + "</result>", buffer, size);
}

int gicp_reply_userdata(int kind, char** buffer, int* size, const char* userdata) {
    return gicp_reply_incantation(std::string("<result>") + gicp_result_text_coded(kind) + "</result><userdata>" +
                                      (userdata ? userdata : "") + "</userdata>",
                                  buffer, size);
}

bool gicp_request_element(const char* request, const char* name, std::string& value) {
    std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
    xml_range r;
    // Cleared first, so a missing element leaves the value empty; only elements inside
    // <incantation> are looked at.
    value.clear();
    if (!xml_range_bind(&r, request) || !xml_range_narrow(&r, "<incantation>", "</incantation>") ||
        !xml_range_narrow(&r, open.c_str(), close.c_str()))
        return false;
    value.assign(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
    return true;
}
