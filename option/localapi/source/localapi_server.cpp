#include "localapi_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <windows.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace beast = boost::beast;
namespace http = beast::http;
namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

constexpr int serving_threads = 4;

// The one listener of this option (an option library is loaded once per host).
struct server_state {
    net::io_context* context = nullptr;  // left behind (not freed) when a thread would not end
    std::unique_ptr<tcp::acceptor> acceptor;
    std::vector<HANDLE> threads;
    localapi_head_check check;
    localapi_handler handler;
    std::atomic<int> connections{0};
    std::atomic<bool> stopping{false};
    std::string address;
} server;

// A request's parts as the request module reads them.
localapi_http_request request_of(const http::request_parser<http::string_body>& parser) {
    const auto& message = parser.get();
    localapi_http_request request;
    request.method = std::string(message.method_string());
    request.path = std::string(message.target());
    if (auto token = message.find("X-Nivo-Token"); token != message.end()) request.token = std::string(token->value());
    if (auto authorization = message.find(http::field::authorization); authorization != message.end()) {
        std::string value(authorization->value());
        if (value.size() > 7 && _strnicmp(value.c_str(), "bearer ", 7) == 0) {
            value = value.substr(7);
            std::size_t begin = value.find_first_not_of(' '), end = value.find_last_not_of(' ');
            request.token = begin == std::string::npos ? "" : value.substr(begin, end - begin + 1);
        }
    }
    if (auto origin = message.find(http::field::origin); origin != message.end()) {
        request.has_origin = true;
        request.origin = std::string(origin->value());
    }
    return request;
}

// One connection: one request read within the deadline, one answer, closed.
class connection : public std::enable_shared_from_this<connection> {
public:
    explicit connection(tcp::socket socket) : stream_(std::move(socket)) { ++server.connections; }
    ~connection() { --server.connections; }

    void start() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(localapi_header_limit));
        parser_->body_limit(localapi_body_limit);
        // One deadline for head and body together: a trickle of bytes does not extend it.
        stream_.expires_after(std::chrono::seconds(localapi_request_seconds));
        http::async_read_header(stream_, buffer_, *parser_,
                                [self = shared_from_this()](beast::error_code e, std::size_t) { self->on_head(e); });
    }

private:
    void on_head(beast::error_code e) {
        if (e) return refuse_read(e);
        request_ = request_of(*parser_);
        head_ = parser_->get().method() == http::verb::head;
        localapi_http_answer refusal = server.check(request_);
        if (refusal.status != 0) return answer(std::move(refusal));
        auto expect = parser_->get().find(http::field::expect);
        if (expect != parser_->get().end() && beast::iequals(expect->value(), "100-continue")) {
            // The head passed: the client may send its body now.
            auto go_on = std::make_shared<http::response<http::empty_body>>(http::status::continue_, 11);
            http::async_write(stream_, *go_on, [self = shared_from_this(), go_on](beast::error_code e, std::size_t) {
                if (e) return self->close();
                self->read_body();
            });
            return;
        }
        read_body();
    }

    void read_body() {
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](beast::error_code e, std::size_t) {
            if (e) return self->refuse_read(e);
            self->request_.body = self->parser_->get().body();
            self->answer(server.stopping ? plain(503, "The mascot is closing.") : server.handler(self->request_));
        });
    }

    // A request that could not be read: too large, malformed, or too slow.
    void refuse_read(beast::error_code e) {
        if (e == http::error::body_limit) return answer(plain(413, "The body is larger than 64 KB."));
        if (e == http::error::header_limit) return answer(plain(431, "The header is larger than 16 KB."));
        if (e == beast::error::timeout || e == http::error::end_of_stream || e == net::error::eof ||
            e == net::error::connection_reset || e == net::error::operation_aborted)
            return close();
        answer(plain(400, "Malformed request."));
    }

    static localapi_http_answer plain(int status, const std::string& text) {
        localapi_http_answer answer;
        answer.status = status;
        answer.content_type = "text/plain; charset=utf-8";
        answer.body = text + "\n";
        return answer;
    }

    void answer(localapi_http_answer answer) {
        auto response = std::make_shared<http::response<http::string_body>>();
        response->version(11);
        response->result(static_cast<unsigned>(answer.status));
        response->set(http::field::content_type, answer.content_type);
        response->set(http::field::connection, "close");
        response->set(http::field::cache_control, "no-store");
        for (const auto& [name, value] : answer.headers) response->set(name, value);
        response->content_length(answer.body.size());
        if (!head_) response->body() = std::move(answer.body);  // HEAD: the length, never the body
        response->keep_alive(false);
        stream_.expires_after(std::chrono::seconds(localapi_request_seconds));
        auto serializer = std::make_shared<http::response_serializer<http::string_body>>(*response);
        if (head_) serializer->split(true);
        auto done = [self = shared_from_this(), response, serializer](beast::error_code, std::size_t) { self->close(); };
        if (head_) http::async_write_header(stream_, *serializer, done);
        else http::async_write(stream_, *serializer, done);
    }

    void close() {
        beast::error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_send, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    localapi_http_request request_;
    bool head_ = false;
};

void accept_next() {
    server.acceptor->async_accept(net::make_strand(*server.context), [](beast::error_code e, tcp::socket socket) {
        if (e == net::error::operation_aborted || server.stopping) return;
        if (!e) {
            // Past the limit a new connection is closed at once: the ones
            // already open end within their deadline.
            if (server.connections < localapi_connection_limit)
                std::make_shared<connection>(std::move(socket))->start();
        }
        accept_next();
    });
}

// Runs the connections until stop; then ends, releasing its library reference.
void serve_until_stopped(net::io_context* context) {
    try {
        context->run();
    } catch (...) {
        // A handler that threw: this thread ends, the others go on.
    }
}

DWORD WINAPI serve(void* module) {
    serve_until_stopped(server.context);
    FreeLibraryAndExitThread(static_cast<HMODULE>(module), 0);
    return 0;  // not reached
}

}  // namespace

int localapi_server_start(int port, localapi_head_check check, localapi_handler handler, std::string& reason) {
    localapi_server_stop();
    server.stopping = false;
    server.check = std::move(check);
    server.handler = std::move(handler);
    server.context = new net::io_context(serving_threads);
    beast::error_code e;
    // Loopback only: other machines cannot reach the listener at all.  The
    // port is held exclusively, so no other program can bind it beside us.
    tcp::endpoint endpoint(net::ip::address_v4::loopback(), static_cast<unsigned short>(port));
    server.acceptor = std::make_unique<tcp::acceptor>(*server.context);
    server.acceptor->open(endpoint.protocol(), e);
    if (!e) {
        BOOL exclusive = TRUE;
        setsockopt(server.acceptor->native_handle(), SOL_SOCKET, SO_EXCLUSIVEADDRUSE,
                   reinterpret_cast<const char*>(&exclusive), sizeof exclusive);
        server.acceptor->bind(endpoint, e);
    }
    if (!e) server.acceptor->listen(net::socket_base::max_listen_connections, e);
    if (e) {
        // Winsock's texts do not reach Asio's messages under every runtime: the number, and the usual case named.
        bool taken = e == net::error::address_in_use || e == net::error::access_denied;
        reason = "port " + std::to_string(port) + " on 127.0.0.1 is not free (" +
                 (taken ? std::string("another program holds it") : "error " + std::to_string(e.value())) + ")";
        localapi_server_stop();
        return 0;
    }
    server.address = "127.0.0.1:" + std::to_string(server.acceptor->local_endpoint().port());
    accept_next();
    for (int i = 0; i < serving_threads; ++i) {
        HMODULE self = nullptr;
        GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&serve), &self);
        HANDLE thread = CreateThread(nullptr, 0, serve, self, 0, nullptr);
        if (!thread) {
            if (self) FreeLibrary(self);
            reason = "the serving threads could not be started";
            localapi_server_stop();
            return 0;
        }
        server.threads.push_back(thread);
    }
    return 1;
}

void localapi_server_stop() {
    server.stopping = true;
    if (server.acceptor) {
        beast::error_code ignored;
        server.acceptor->close(ignored);
    }
    if (server.context) server.context->stop();
    // A request in progress may be waiting for the host's own thread, which
    // is the one stopping us: wait briefly, never for it.
    bool all_ended = true;
    DWORD deadline = GetTickCount() + 500;
    for (HANDLE thread : server.threads) {
        DWORD now = GetTickCount();
        DWORD left = static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
        if (WaitForSingleObject(thread, left) != WAIT_OBJECT_0) all_ended = false;
        CloseHandle(thread);
    }
    server.threads.clear();
    if (all_ended) {
        server.acceptor.reset();
        delete server.context;
    } else {
        // A thread still inside a request uses the context: it is left to
        // it (a few kilobytes) rather than freed under it.
        server.acceptor.release();
    }
    server.context = nullptr;
    server.address.clear();
}

std::string localapi_server_address() { return server.address; }
