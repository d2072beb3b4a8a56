#include "localapi_server.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <atomic>
#include <cstdio>

namespace {

// The one listener of this option (an option library is loaded once per host).
struct server_state {
    SOCKET listener = INVALID_SOCKET;
    HANDLE thread = nullptr;
    localapi_handler handler;
    std::atomic<bool> stopping{false};
    bool winsock = false;
} server;

const char* status_text(int status) {
    switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    default: return "Service Unavailable";
    }
}

void send_all(SOCKET client, const std::string& bytes) {
    for (std::size_t sent = 0; sent < bytes.size();) {
        int n = send(client, bytes.data() + sent, static_cast<int>(bytes.size() - sent), 0);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

void serve_one(SOCKET client) {
    DWORD limit = 5000;  // a caller that stalls cannot hold the listener
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    std::string bytes;
    localapi_http_request request;
    int parsed = 0;
    char chunk[4096];
    while (parsed == 0) {
        int n = recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        bytes.append(chunk, static_cast<std::size_t>(n));
        parsed = localapi_parse_request(bytes, request);
    }
    localapi_http_answer answer;
    if (parsed < 0) {
        answer.status = 400;
        answer.content_type = "text/plain; charset=utf-8";
        answer.body = "Malformed or too large request.\n";
    } else if (server.stopping) {
        answer.status = 503;
        answer.content_type = "text/plain; charset=utf-8";
        answer.body = "The mascot is closing.\n";
    } else {
        answer = server.handler(request);
    }
    char head[256];
    std::snprintf(head, sizeof head,
                  "HTTP/1.1 %d %s\r\nContent-Type: %s\r\nContent-Length: %zu\r\nConnection: close\r\n\r\n",
                  answer.status, status_text(answer.status), answer.content_type.c_str(), answer.body.size());
    send_all(client, head + answer.body);
    shutdown(client, SD_SEND);
}

// The thread holds its own reference on this library (taken by start), so
// its code stays mapped if the host unloads the option while a request is
// still being answered.
DWORD WINAPI serve(void* module) {
    while (!server.stopping) {
        SOCKET client = accept(server.listener, nullptr, nullptr);
        if (client == INVALID_SOCKET) break;
        serve_one(client);
        closesocket(client);
    }
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
    return 0;  // not reached
}

}  // namespace

int localapi_server_start(int port, localapi_handler handler, std::string& reason) {
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0) {
        reason = "Winsock could not be started";
        return 0;
    }
    server.winsock = true;
    server.stopping = false;
    server.handler = std::move(handler);
    server.listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    // Loopback only: other machines cannot reach the listener at all.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    BOOL exclusive = TRUE;
    setsockopt(server.listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&exclusive),
               sizeof exclusive);
    if (server.listener == INVALID_SOCKET ||
        bind(server.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(server.listener, 8) != 0) {
        reason = "port " + std::to_string(port) + " on 127.0.0.1 is not free (error " +
                 std::to_string(WSAGetLastError()) + ")";
        localapi_server_stop();
        return 0;
    }
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&serve), &self);
    server.thread = CreateThread(nullptr, 0, serve, self, 0, nullptr);
    if (!server.thread) {
        if (self) FreeLibrary(self);
        reason = "the listening thread could not be started";
        localapi_server_stop();
        return 0;
    }
    return 1;
}

void localapi_server_stop() {
    server.stopping = true;
    if (server.listener != INVALID_SOCKET) closesocket(server.listener);
    server.listener = INVALID_SOCKET;
    if (server.thread) {
        // A request in progress may be waiting for the host's own thread,
        // which is the one stopping us: wait briefly, never for it.
        WaitForSingleObject(server.thread, 500);
        CloseHandle(server.thread);
        server.thread = nullptr;
    }
    if (server.winsock) WSACleanup();
    server.winsock = false;
}

std::string localapi_server_address() {
    if (server.listener == INVALID_SOCKET) return {};
    sockaddr_in address{};
    int size = sizeof address;
    if (getsockname(server.listener, reinterpret_cast<sockaddr*>(&address), &size) != 0) return {};
    char text[64];
    std::snprintf(text, sizeof text, "%s:%d", inet_ntoa(address.sin_addr), ntohs(address.sin_port));
    return text;
}
