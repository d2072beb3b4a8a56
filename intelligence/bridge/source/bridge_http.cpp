#include "bridge_http.h"

#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <memory>

namespace {

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

struct internet_handle_close {
    void operator()(void* handle) const { WinHttpCloseHandle(handle); }
};
using internet_handle = std::unique_ptr<void, internet_handle_close>;

std::string failure_text(const char* stage) {
    DWORD code = GetLastError();
    char text[160];
    const char* meaning = code == ERROR_WINHTTP_TIMEOUT               ? " (timed out)"
                          : code == ERROR_WINHTTP_CANNOT_CONNECT      ? " (cannot connect: is the server running?)"
                          : code == ERROR_WINHTTP_CONNECTION_ERROR    ? " (the connection was dropped)"
                          : code == ERROR_WINHTTP_NAME_NOT_RESOLVED   ? " (unknown server name)"
                          : code == ERROR_WINHTTP_UNRECOGNIZED_SCHEME ? " (only http and https are supported)"
                          : code == ERROR_WINHTTP_INVALID_URL         ? " (the endpoint is not a valid address)"
                                                                      : "";
    std::snprintf(text, sizeof text, "%s failed with error %lu%s", stage, static_cast<unsigned long>(code), meaning);
    return text;
}

struct address_parts {
    std::wstring host, path;
    INTERNET_PORT port = 0;
    bool secure = false;
};

bool crack(const std::string& address, address_parts& parts) {
    std::wstring wide = widen(address);
    URL_COMPONENTS components{};
    components.dwStructSize = sizeof components;
    components.dwHostNameLength = static_cast<DWORD>(-1);
    components.dwUrlPathLength = static_cast<DWORD>(-1);
    components.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!WinHttpCrackUrl(wide.c_str(), 0, 0, &components)) return false;
    parts.host.assign(components.lpszHostName, components.dwHostNameLength);
    parts.path.assign(components.lpszUrlPath, components.dwUrlPathLength);
    if (components.lpszExtraInfo) parts.path.append(components.lpszExtraInfo, components.dwExtraInfoLength);
    parts.port = components.nPort;
    parts.secure = components.nScheme == INTERNET_SCHEME_HTTPS;
    return !parts.host.empty();
}

}  // namespace

bool bridge_address_is_secure(const std::string& address) {
    address_parts parts;
    return crack(address, parts) && parts.secure;
}

bool bridge_address_is_loopback(const std::string& address) {
    address_parts parts;
    if (!crack(address, parts)) return false;
    const std::wstring& host = parts.host;
    return host == L"localhost" || host == L"::1" || host == L"[::1]" || host.rfind(L"127.", 0) == 0;
}

int bridge_http_post(const std::string& address, const std::string& key, const std::string& body, int timeout_ms,
                     bridge_http_result& result) {
    result = {};
    address_parts parts;
    if (!crack(address, parts)) {
        result.failure = failure_text("Reading the endpoint address");
        return 0;
    }
    // A local server is reached directly, never through a configured proxy.
    DWORD access =
        bridge_address_is_loopback(address) ? WINHTTP_ACCESS_TYPE_NO_PROXY : WINHTTP_ACCESS_TYPE_DEFAULT_PROXY;
    internet_handle session(WinHttpOpen(L"NivoBridge/1.0", access, WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session) {
        result.failure = failure_text("Opening WinHTTP");
        return 0;
    }
    WinHttpSetTimeouts(session.get(), timeout_ms, timeout_ms, timeout_ms, timeout_ms);
    internet_handle connection(WinHttpConnect(session.get(), parts.host.c_str(), parts.port, 0));
    if (!connection) {
        result.failure = failure_text("Connecting");
        return 0;
    }
    internet_handle request(WinHttpOpenRequest(connection.get(), L"POST", parts.path.c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               parts.secure ? WINHTTP_FLAG_SECURE : 0));
    if (!request) {
        result.failure = failure_text("Opening the request");
        return 0;
    }
    std::wstring headers = L"Content-Type: application/json\r\nAccept: application/json, text/event-stream\r\n";
    if (!key.empty()) headers += L"Authorization: Bearer " + widen(key) + L"\r\n";
    if (!WinHttpSendRequest(request.get(), headers.c_str(), static_cast<DWORD>(headers.size()),
                            const_cast<char*>(body.data()), static_cast<DWORD>(body.size()),
                            static_cast<DWORD>(body.size()), 0)) {
        result.failure = failure_text("Sending the request");
        return 0;
    }
    if (!WinHttpReceiveResponse(request.get(), nullptr)) {
        result.failure = failure_text("Waiting for the answer");
        return 0;
    }
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    const std::size_t limit = 8u << 20;
    char chunk[8192];
    for (;;) {
        DWORD read = 0;
        if (!WinHttpReadData(request.get(), chunk, sizeof chunk, &read)) {
            result.failure = failure_text("Reading the answer");
            return 0;
        }
        if (read == 0) break;
        result.body.append(chunk, read);
        if (result.body.size() > limit) break;
    }
    result.status = static_cast<int>(status);
    return 1;
}
