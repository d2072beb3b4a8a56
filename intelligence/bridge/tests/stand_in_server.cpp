#include "stand_in_server.h"

#include <ws2tcpip.h>

#include <cstdlib>

namespace {

// Constructing this namespace-scope object starts Winsock 2.2 before any socket call in the file
// runs.
struct winsock_user {
    winsock_user() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
} winsock;

SOCKET loopback_listener(int& port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, and getsockname then reads back the port it chose.
    address.sin_port = 0;
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
    return s;
}

// Reads headers and a Content-Length body.
std::string read_request(SOCKET client) {
    std::string text;
    char chunk[4096];
    std::size_t needed = std::string::npos;
    // Reads until the header end plus Content-Length bytes have arrived, or until recv reports
    // close or error. Example: a header end at offset 100 with Content-Length 20 gives needed =
    // 124.
    while (needed == std::string::npos || text.size() < needed) {
        int n = recv(client, chunk, sizeof chunk, 0);
        if (n <= 0) break;
        text.append(chunk, static_cast<std::size_t>(n));
        std::size_t end = text.find("\r\n\r\n");
        if (needed == std::string::npos && end != std::string::npos) {
            std::size_t length = 0;
            std::size_t at = text.find("Content-Length:");
            if (at == std::string::npos) at = text.find("content-length:");
            // 15 is the length of "Content-Length:". A match counts only if it falls before the
            // blank line, and only the two spellings shown are recognised.
            if (at != std::string::npos && at < end) length = std::strtoul(text.c_str() + at + 15, nullptr, 10);
            needed = end + 4 + length;
        }
    }
    return text;
}

}  // namespace

stand_in_server::stand_in_server(canned_reply reply) : reply_(std::move(reply)) {
    stop_event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    listener_ = loopback_listener(port_);
    listen(listener_, 4);
    thread_ = std::thread([this] { serve(); });
}

stand_in_server::~stand_in_server() {
    stopping_ = true;
    SetEvent(stop_event_);
    // Closing the listener makes a blocked accept return INVALID_SOCKET, which ends the serve
    // loop.
    closesocket(listener_);
    thread_.join();
    CloseHandle(stop_event_);
}

int stand_in_server::unused_port() {
    int port = 0;
    SOCKET s = loopback_listener(port);
    closesocket(s);
    return port;
}

std::string stand_in_server::last_request() {
    std::lock_guard<std::mutex> hold(lock_);
    return request_;
}

int stand_in_server::request_count() {
    std::lock_guard<std::mutex> hold(lock_);
    return count_;
}

std::string stand_in_server::last_body() {
    std::string request = last_request();
    std::size_t end = request.find("\r\n\r\n");
    // Returns empty when no header end was ever received.
    return end == std::string::npos ? std::string() : request.substr(end + 4);
}

void stand_in_server::serve() {
    while (!stopping_) {
        SOCKET client = accept(listener_, nullptr, nullptr);
        if (client == INVALID_SOCKET) break;
        std::string request = read_request(client);
        {
            std::lock_guard<std::mutex> hold(lock_);
            request_ = request;
            ++count_;
        }
        if (reply_.silent) {
            // Blocks until the destructor sets the event, so the client never sees a reply. The
            // break that follows means later connections are never accepted.
            WaitForSingleObject(stop_event_, INFINITE);
            closesocket(client);
            break;
        }
        std::string head = "HTTP/1.1 " + std::to_string(reply_.status) +
                           " Canned\r\nContent-Type: " + reply_.content_type + "\r\nConnection: close\r\n" + reply_.headers;
        // Only a single piece gets a Content-Length. With several pieces, the body ends when the
        // connection closes, and a 30 ms pause separates the pieces.
        if (reply_.pieces.size() == 1) head += "Content-Length: " + std::to_string(reply_.pieces[0].size()) + "\r\n";
        head += "\r\n";
        send(client, head.data(), static_cast<int>(head.size()), 0);
        for (const std::string& piece : reply_.pieces) {
            send(client, piece.data(), static_cast<int>(piece.size()), 0);
            if (reply_.pieces.size() > 1) Sleep(30);
        }
        shutdown(client, SD_SEND);
        closesocket(client);
    }
}
