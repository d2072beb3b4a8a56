#include "bridge_http.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <winhttp.h>

#include <cstdio>
#include <cstring>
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

// By address, never by the look of a name: "127.example.net" is a name that
// any DNS server may point anywhere.  Only "localhost", which the system
// answers itself, is taken as a name.
bool bridge_host_is_loopback(const std::string& host_text) {
    std::string host = host_text;
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    if (CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, host.c_str(), -1, "localhost", -1) == CSTR_EQUAL)
        return true;
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        static const unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
        static const unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
        if (std::memcmp(v6.s6_addr, loopback, 16) == 0) return true;
        return std::memcmp(v6.s6_addr, mapped, 12) == 0 && v6.s6_addr[12] == 127;  // ::ffff:127.x.x.x
    }
    return false;
}

// The host part of an address, read here rather than by WinHttpCrackUrl,
// which under Wine loses an IPv6 literal ("[::1]" comes back as "[").
static std::string host_of(const std::string& address) {
    std::size_t scheme = address.find("://");
    if (scheme == std::string::npos) return {};
    std::string authority = address.substr(scheme + 3);
    authority = authority.substr(0, authority.find_first_of("/?#"));
    std::size_t at = authority.rfind('@');
    if (at != std::string::npos) authority = authority.substr(at + 1);
    if (!authority.empty() && authority[0] == '[') {
        std::size_t close = authority.find(']');
        return close == std::string::npos ? std::string() : authority.substr(0, close + 1);
    }
    return authority.substr(0, authority.find(':'));
}

bool bridge_address_is_loopback(const std::string& address) { return bridge_host_is_loopback(host_of(address)); }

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
    if (!key.empty()) {
        headers += L"Authorization: Bearer " + widen(key) + L"\r\n";
        // WinHTTP follows redirects and sends the same headers to the new
        // address, which may be plain http on another machine: with a key, a
        // redirect is answered back to the caller instead of followed.
        DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
        DWORD no_redirects = WINHTTP_DISABLE_REDIRECTS;
        if (!WinHttpSetOption(request.get(), WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never) ||
            !WinHttpSetOption(request.get(), WINHTTP_OPTION_DISABLE_FEATURE, &no_redirects, sizeof no_redirects)) {
            result.failure = failure_text("Turning off redirects for a request with a key");
            return 0;
        }
    }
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
    if (status >= 300 && status <= 399) {
        wchar_t location[2048] = {};
        DWORD bytes = sizeof location;
        if (WinHttpQueryHeaders(request.get(), WINHTTP_QUERY_LOCATION, WINHTTP_HEADER_NAME_BY_INDEX, location, &bytes,
                                WINHTTP_NO_HEADER_INDEX)) {
            int n = WideCharToMultiByte(CP_UTF8, 0, location, -1, nullptr, 0, nullptr, nullptr);
            result.location.assign(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
            if (n > 1) WideCharToMultiByte(CP_UTF8, 0, location, -1, result.location.data(), n, nullptr, nullptr);
        }
    }
    result.status = static_cast<int>(status);
    return 1;
}
