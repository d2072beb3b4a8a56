// The local API option: other programs on this machine make the character
// speak or act by posting GICP envelopes to http://127.0.0.1:PORT/gicp with the
// token from localapi.ini (localapi_token.h) in the X-Nivo-Token header.
// Shipped switched off; the user switches it on in the options page.
//
// A port that is taken does not switch the option off: load still succeeds
// (the user's choice stays), the reason goes to the status window, error.log
// and the options page (the optional export state_text), and the listener is
// tried again every few seconds until it binds.
//
// Threads: load, communication and state_text run on the host's user-interface
// thread; requests are answered on the listener's threads, which send them to
// the host through its communication entry (the host carries such calls over
// to its own thread); the retry thread binds the listener when the port frees.
// The option's record is guarded by its lock.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include "localapi_request.h"
#include "localapi_server.h"
#include "localapi_token.h"
#include "nivoapi_error_log.h"
#include "nivoapi_gicp.h"
#include "nivoapi_memory.h"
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

// How long the retry thread waits between attempts to bind a taken port.
constexpr DWORD retry_milliseconds = 5000;

// The option's record, from load(1) to load(2).
struct local_api {
    std::mutex lock;           // guards settings, identity, listening, state and the listener
    localapi_settings settings;
    std::string identity;
    bool listening = false;
    std::string state;         // what the options page shows (UTF-8)
    // Made and ended on the host's thread only (start, stop), never changed
    // while the retry thread runs, so they are read without the lock.
    HANDLE retry = nullptr;    // the retry thread while the port is taken
    HANDLE stop = nullptr;     // set at load(2): the retry thread ends
} api;

// Tries to listen; records the state.  Called with the lock held.
bool try_listen(std::string& reason) {
    const std::string token = api.settings.token, identity = api.identity;
    auto check = [token](const localapi_http_request& request) { return localapi_answer_head(request, token); };
    auto handler = [token, identity](const localapi_http_request& request) {
        return localapi_answer(request, token, identity, ask_host);
    };
    api.listening = localapi_server_start(api.settings.port, check, handler, reason) != 0;
    api.state = api.listening ? "Listening on http://" + localapi_server_address() + "/gicp"
                              : "Not listening: " + reason + "; trying again every 5 seconds";
    return api.listening;
}

DWORD WINAPI retry_main(void* module) {
    while (WaitForSingleObject(api.stop, retry_milliseconds) == WAIT_TIMEOUT) {
        std::lock_guard<std::mutex> hold(api.lock);
        std::string reason;
        if (try_listen(reason)) {
            gicp_status_text("Local API listening on http://%s/gicp", localapi_server_address().c_str());
            error_log_write(("Local API: the port is free again; " + api.state).c_str(), unit, __FILE__, __LINE__);
            break;
        }
    }
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
    return 0;  // not reached
}

// The program folder: the option's folder is "<program>\option\<name>".
std::string program_folder_of(const std::string& option_folder) {
    std::string folder = option_folder;
    for (int up = 0; up < 2; ++up) {
        std::size_t slash = folder.find_last_of("\\/");
        if (slash == std::string::npos) return {};
        folder.resize(slash);
    }
    return folder;
}

int start(const char* folder) {
    std::lock_guard<std::mutex> hold(api.lock);
    if (!localapi_settings_load(api.settings, program_folder_of(folder))) {
        api.state = "Not listening: no token could be stored in " + api.settings.file;
        gicp_status_text("Local API: %s.", api.state.c_str());
        error_log_write(("Local API: " + api.state).c_str(), unit, __FILE__, __LINE__);
        return 0;
    }
    // error.log goes where the host keeps its own (the settings file's folder).
    std::string data_folder = api.settings.file.substr(0, api.settings.file.find_last_of('\\'));
    error_log_set_folder(data_folder.c_str());
    api.identity = option_identity(folder);
    std::string reason;
    if (try_listen(reason)) {
        gicp_status_text("Local API listening on http://%s/gicp", localapi_server_address().c_str());
        return 1;
    }
    // The user's choice stays: the port may be free in a moment.
    gicp_status_text("Local API: %s.", api.state.c_str());
    error_log_write(("Local API: " + api.state).c_str(), unit, __FILE__, __LINE__);
    api.stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&retry_main), &self);
    api.retry = api.stop ? CreateThread(nullptr, 0, retry_main, self, 0, nullptr) : nullptr;
    if (!api.retry && self) FreeLibrary(self);
    return 1;
}

void stop() {
    // The retry thread reads the stop event: it is closed only after the thread ended.
    if (api.stop) SetEvent(api.stop);
    bool ended = true;
    if (api.retry) {
        ended = WaitForSingleObject(api.retry, 2000) == WAIT_OBJECT_0;  // an attempt is quick
        CloseHandle(api.retry);
        api.retry = nullptr;
    }
    if (api.stop && ended) CloseHandle(api.stop);  // else left to the thread (one handle)
    api.stop = nullptr;
    std::lock_guard<std::mutex> hold(api.lock);
    localapi_server_stop();
    api.listening = false;
    api.state.clear();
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
        stop();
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

// What the options page shows under the option's name: whether it listens,
// and where, or why not (UTF-8, cut to size).  Returns 1 when there is a state.
extern "C" __declspec(dllexport) int state_text(char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    std::lock_guard<std::mutex> hold(api.lock);
    std::snprintf(buffer, static_cast<std::size_t>(size), "%s", api.state.c_str());
    return api.state.empty() ? 0 : 1;
}
