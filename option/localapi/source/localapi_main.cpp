// The local API option: other programs on this machine make the character
// speak or act by posting GICP envelopes to http://127.0.0.1:PORT/gicp with the
// token from the user's localapi.ini in the X-Nivo-Token header.  Shipped
// switched off; the user switches it on in the options page.
//
// Threads: load and communication run on the host's user-interface thread;
// requests are answered on the listener's thread, which sends them to the host
// through its communication entry (the host carries such calls over to its own
// thread).
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "localapi_request.h"
#include "localapi_server.h"
#include "localapi_token.h"
#include "nivoapi_gicp.h"
#include "nivoapi_xml.h"

namespace {

const char* const unit = "localapi";

// The identity under which the requests reach the host, from document.xml.
std::string option_identity(const char* folder) {
    std::ifstream file(std::string(folder) + "\\document.xml", std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    std::string document = text.str();
    xml_range r;
    if (!xml_range_bind(&r, document.c_str()) || !xml_range_narrow(&r, "<configuration>", "</configuration>") ||
        !xml_range_narrow(&r, "<identity>", "</identity>"))
        return "LocalAPI";
    return std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
}

// Sends one envelope to the host and returns its reply text.
std::string ask_host(const std::string& envelope) {
    int size = static_cast<int>(envelope.size()) + 2;
    char* buffer = gicp_malloc(size, unit, __FILE__, __LINE__);
    if (!buffer) return {};
    std::memcpy(buffer, envelope.c_str(), envelope.size() + 1);
    buffer[envelope.size() + 1] = 0;
    gicp_communicate(&buffer, &size);
    std::string reply = buffer ? buffer : "";
    if (buffer) gicp_free(buffer, unit, __FILE__, __LINE__);
    return reply;
}

int start(const char* folder) {
    localapi_settings settings;
    if (!localapi_settings_load(settings)) {
        gicp_status_text("Local API: no token could be stored in the settings folder; not listening.");
        return 0;
    }
    std::string identity = option_identity(folder), reason;
    std::string token = settings.token;
    auto handler = [token, identity](const localapi_http_request& request) {
        return localapi_answer(request, token, identity, ask_host);
    };
    if (!localapi_server_start(settings.port, handler, reason)) {
        gicp_status_text("Local API: not listening: %s.", reason.c_str());
        return 0;
    }
    gicp_status_text("Local API listening on http://%s/gicp", localapi_server_address().c_str());
    return 1;
}

}  // namespace

extern "C" __declspec(dllexport) int load(int kind, const char* folder, int, gicp_malloc_entry allocate,
                                          gicp_free_entry release, gicp_communication_entry communicate,
                                          gicp_status_entry status) {
    if (kind == 1) {
        if (!folder || !allocate || !release || !communicate) return 0;
        gicp_setup(allocate, release, communicate, status);
        return start(folder);
    }
    if (kind == 2) {
        localapi_server_stop();
        return 1;
    }
    return 0;
}

// The option offers nothing of its own: notices are taken, the rest is not known.
extern "C" __declspec(dllexport) int communication(char** buffer, int* size) {
    if (!buffer || !*buffer || !size) return 0;
    xml_range r;
    bool notice = xml_range_bind(&r, *buffer) && xml_range_narrow(&r, "<witchcraft>", "</witchcraft>") &&
                  xml_range_narrow(&r, "<class>", "</class>") && xml_range_equals(&r, "NOTICE");
    gicp_free(*buffer, unit, __FILE__, __LINE__);
    *buffer = gicp_build_reply(notice ? "<result>OK</result>" : "<result>NOTSUPPORTED</result>", size, unit, __FILE__,
                               __LINE__);
    return *buffer != nullptr;
}
