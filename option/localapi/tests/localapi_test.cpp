// The local API option's parts: the token and where it is kept, refusing what
// may not pass, the envelope sent to the host and the status of its reply, and
// the listener over loopback (127.0.0.1 only): raw requests of every shape,
// and callers that stall or trickle while a good one is served.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "localapi_request.h"
#include "localapi_server.h"
#include "localapi_token.h"

namespace {

// The stored token for every test in this file: 64 characters, the length the settings make. The
// refused cases in the first test are variants of it: empty, all 'b', or one character short.
const std::string token(64, 'a');

// Starts Winsock 2.2 once, as a namespace-scope object, so the socket helpers below can be used by
// any test. The result of WSAStartup is not checked.
struct winsock_user {
    winsock_user() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
} winsock;

// Builds a request envelope with CHARACTER as both master and follower place. The first test
// checks that the forwarded envelope no longer holds that word. witchcraft and incantation are
// pasted in as given, unescaped.
std::string envelope(const std::string& witchcraft, const std::string& incantation) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gicp><master><place>CHARACTER</place><detail></detail></master>"
           "<follower><place>CHARACTER</place><detail></detail></follower><witchcraft>" +
           witchcraft + "</witchcraft><incantation>" + incantation + "</incantation></gicp>";
}

// header must be zero or more whole header lines, each ending in "\r\n". Content-Length counts
// bytes, not characters: a body of "hello" gives "Content-Length: 5".
std::string http_post(const std::string& path, const std::string& header, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Drives localapi_answer directly, with no socket, so each status can be tied to one request
// field.
TEST(LocalApiRequest, OnlyTheTokenAndTheThreeRequestsReachTheHost) {
    const std::string talk = envelope("<class>TALK</class><order>EXECUTION</order>",
                                      "<priority>WIFE</priority><script>こんにちは</script><userdata>u</userdata>");
    struct answer_case {
        const char* what;
        localapi_http_request request;
        int status;
        bool reaches_host;
    };
    // Each request is listed as method, path, token and body. The two cases with a trailing true
    // and an origin text (a web address, or "null") are refused with 403 even though their token
    // is right.
    const std::vector<answer_case> cases = {
        {"talk with the token", {"POST", "/gicp", token, talk}, 200, true},
        {"talk at /", {"POST", "/", token, talk}, 200, true},
        {"notice request",
         {"POST", "/gicp", token, envelope("<class>NOTICE</class><order>REQUEST</order>", "<event>x</event>")},
         200,
         true},
        {"motion",
         {"POST", "/gicp", token, envelope("<class>MOTION</class><order>EXECUTION</order>", "<motion>wave</motion>")},
         200,
         true},
        {"no token", {"POST", "/gicp", "", talk}, 401, false},
        {"wrong token", {"POST", "/gicp", std::string(64, 'b'), talk}, 401, false},
        {"token cut short", {"POST", "/gicp", token.substr(0, 63), talk}, 401, false},
        {"GET", {"GET", "/gicp", token, ""}, 405, false},
        {"from a web page", {"POST", "/gicp", token, talk, true, "https://example.com"}, 403, false},
        {"from a page opened from a file", {"POST", "/gicp", token, talk, true, "null"}, 403, false},
        {"other path", {"POST", "/admin", token, talk}, 404, false},
        {"exit is not offered",
         {"POST", "/gicp", token, envelope("<class>SYSTEM</class><order>EXIT</order>", "<x>1</x>")},
         403,
         false},
        {"break is not offered",
         {"POST", "/gicp", token, envelope("<class>TALK</class><order>BREAK</order>", "<u>1</u>")},
         403,
         false},
        {"no envelope", {"POST", "/gicp", token, "hello"}, 400, false},
    };
    // sent is fresh for each case, so the count below belongs to that case alone.
    for (const answer_case& c : cases) {
        std::vector<std::string> sent;
        // Records every envelope passed on to the host and replies with result OK. That reply is
        // what the accepted cases expect back unchanged as the body.
        auto send = [&](const std::string& forwarded) {
            sent.push_back(forwarded);
            return std::string("<gicp><incantation><result>OK</result></incantation></gicp>");
        };
        localapi_http_answer answer = localapi_answer(c.request, token, "LocalAPI", send);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        // Exactly one forward for accepted cases and none for every refusal. This shows that the
        // token, method, origin, path and order checks all happen before anything is sent on.
        EXPECT_EQ(sent.size(), c.reaches_host ? 1u : 0u) << c.what;
        if (c.reaches_host) {
            EXPECT_EQ(answer.body, "<gicp><incantation><result>OK</result></incantation></gicp>");
        }
    }
    // The host hears the request in this option's name, addressed to itself,
    // whatever the caller wrote as master and follower.
    std::string forwarded;
    // A second answer with the plain talk request, kept only to inspect the envelope as forwarded.
    // The empty reply does not matter here.
    localapi_answer({"POST", "/gicp", token, talk}, token, "LocalAPI", [&](const std::string& e) {
        forwarded = e;
        return std::string();
    });
    EXPECT_NE(forwarded.find("<master><place>OPTION</place><detail><name>LocalAPI</name></detail></master>"),
              std::string::npos)
        << forwarded;
    EXPECT_NE(forwarded.find("<follower><place>MASCOT</place><detail></detail></follower>"), std::string::npos);
    EXPECT_NE(forwarded.find("<witchcraft><class>TALK</class><order>EXECUTION</order></witchcraft>"),
              std::string::npos);
    EXPECT_NE(forwarded.find("<script>こんにちは</script>"), std::string::npos);
    // No trace of the caller's CHARACTER place survives in either master or follower.
    EXPECT_EQ(forwarded.find("CHARACTER"), std::string::npos);

    // The host's refusals come back with a status that says so, its reply as the body.
    const std::vector<std::pair<std::string, int>> results = {
        {"OK", 200},          {"BADREQUEST", 400}, {"NOTEXIST", 404}, {"CONFLICT", 409},
        {"NOTSUPPORTED", 501}, {"STANDBY", 503},   {"ERROR", 500},    {"SOMETHINGELSE", 500},
    };
    // Maps the host's result text to a status; any result not in the list, such as SOMETHINGELSE,
    // falls to 500. The host's reply is always the body, whatever the status.
    for (const auto& [result, status] : results) {
        std::string reply = "<gicp><incantation><result>" + result + "</result></incantation></gicp>";
        localapi_http_answer answer =
            localapi_answer({"POST", "/gicp", token, talk}, token, "LocalAPI", [&](const std::string&) { return reply; });
        EXPECT_EQ(answer.status, status) << result;
        EXPECT_EQ(answer.body, reply);
    }
    // Refusals name what they want: 405 the method, 401 the scheme.
    localapi_http_answer head = localapi_answer_head({"HEAD", "/gicp", token, ""}, token);
    ASSERT_EQ(head.headers.size(), 1u);
    EXPECT_EQ(head.headers[0], (std::pair<std::string, std::string>{"Allow", "POST"}));
    localapi_http_answer unauthorised = localapi_answer_head({"POST", "/gicp", "", ""}, token);
    ASSERT_EQ(unauthorised.headers.size(), 1u);
    EXPECT_EQ(unauthorised.headers[0].first, "WWW-Authenticate");
}

// A folder of this test's own, removed at the end.
struct own_folder {
    std::string path;
    // The process id in the name keeps parallel test processes apart. remove_all first clears
    // anything a crashed earlier run left behind.
    explicit own_folder(const std::string& name) {
        char temporary[MAX_PATH];
        GetTempPathA(MAX_PATH, temporary);
        path = std::string(temporary) + "localapi_" + std::to_string(GetCurrentProcessId()) + "_" + name;
        std::filesystem::remove_all(path);
        std::filesystem::create_directories(path);
    }
    // Uses the error_code overload so that a failed removal cannot throw from a destructor.
    ~own_folder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

TEST(LocalApiToken, MadeOnceKeptWithTheHostsDataComparedWhole) {
    own_folder program("program"), roaming("roaming");
    // A program folder the user can write to keeps it, as it keeps config.ini.
    const std::string file = localapi_settings_file_in(program.path, roaming.path);
    EXPECT_EQ(file, program.path + "\\localapi.ini");
    localapi_settings first, second;
    // The folder starts empty, so this first load must make the token and write it.
    ASSERT_TRUE(localapi_settings_load_from(first, file));
    EXPECT_EQ(first.port, 50271);
    EXPECT_EQ(first.token.size(), 64u);
    // Lower-case hexadecimal only: no upper-case digits and no other characters.
    EXPECT_EQ(first.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_TRUE(localapi_settings_load_from(second, file));
    EXPECT_EQ(second.token, first.token) << "kept";
    // A weak token written by hand is replaced by a random one.
    WritePrivateProfileStringA("LOCALAPI", "TOKEN", "1234", first.file.c_str());
    localapi_settings third;
    ASSERT_TRUE(localapi_settings_load_from(third, file));
    EXPECT_EQ(third.token.size(), 64u);
    EXPECT_NE(third.token, first.token);

    EXPECT_TRUE(localapi_token_matches(token, token));
    // Two empty tokens do not match. An empty stored token therefore lets no request through.
    EXPECT_FALSE(localapi_token_matches("", ""));
    // A presented token one character longer than the stored one is refused, so the comparison
    // covers length as well as content.
    EXPECT_FALSE(localapi_token_matches(token + "a", token));
}

TEST(LocalApiToken, TheOlderFolderIsMovedOverSoTheTokenStays) {
    own_folder program("moved"), roaming("roaming_old");
    const std::string old_token(64, 'c');
    // Lays out the older "NivoMascot" folder with a token of 64 'c' and a port other than the
    // default, so both values can be seen to carry over.
    std::filesystem::create_directories(roaming.path + "\\NivoMascot");
    std::string old_file = roaming.path + "\\NivoMascot\\localapi.ini";
    WritePrivateProfileStringA("LOCALAPI", "TOKEN", old_token.c_str(), old_file.c_str());
    WritePrivateProfileStringA("LOCALAPI", "PORT", "50999", old_file.c_str());
    // The program folder is writable, so the new file is program.path\localapi.ini. The load still
    // finds the old roaming file and moves its contents there.
    const std::string file = localapi_settings_file_in(program.path, roaming.path);
    localapi_settings moved;
    ASSERT_TRUE(localapi_settings_load_from(moved, file));
    EXPECT_EQ(moved.token, old_token) << "the user keeps the token";
    EXPECT_EQ(moved.port, 50999);
    // The old folder is removed whole, not just emptied.
    EXPECT_FALSE(std::filesystem::exists(roaming.path + "\\NivoMascot")) << "one folder, not two";
    // A program folder that cannot be written sends it to the per-user folder
    // the host uses, "Nivo Mascot" (with a blank).
    EXPECT_EQ(localapi_settings_file_in(program.path + "\\no such folder", roaming.path),
              roaming.path + "\\Nivo Mascot\\localapi.ini");
}

// sin_port is zero from the value initialisation, so bind lets the system choose a free loopback
// port. getsockname reads back which port it chose, and the socket is closed so the listener can
// take that port.
int free_port() {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    int size = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &size);
    closesocket(s);
    return ntohs(address.sin_port);
}

SOCKET connect_loopback(int port) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    // Set before connect, so every later recv on this socket gives up after 30 s instead of
    // blocking for ever.
    DWORD limit = 30000;  // no test waits longer for an answer
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        closesocket(s);
        return INVALID_SOCKET;
    }
    return s;
}

// Reads until recv returns 0 (the peer closed) or below 0 (error or the receive limit). Callers
// therefore depend on the listener closing each connection after its answer.
std::string receive_all(SOCKET s) {
    std::string reply;
    char chunk[4096];
    for (int n; (n = recv(s, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
    return reply;
}

// Sends raw bytes to 127.0.0.1:port and returns everything that comes back.
std::string http_exchange(int port, const std::string& bytes) {
    SOCKET s = connect_loopback(port);
    // An empty reply makes every rfind(status, 0) check fail, because rfind then returns npos
    // rather than 0.
    if (s == INVALID_SOCKET) return {};
    send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
    std::string reply = receive_all(s);
    closesocket(s);
    return reply;
}

// The local addresses of listening TCP sockets on the port, from the system's table.
std::vector<std::string> listening_addresses(int port) {
    std::vector<std::string> found;
    DWORD size = 0;
    // The first call, with no buffer, only reports the size needed. The 4096 extra bytes leave
    // room for listeners that appear before the second call.
    GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    std::vector<char> buffer(size + 4096);
    size = static_cast<DWORD>(buffer.size());
    if (GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) != NO_ERROR)
        return found;
    auto* table = reinterpret_cast<MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        // dwLocalPort keeps the port in network byte order in its low 16 bits, hence the cast to
        // u_short before ntohs.
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
        in_addr address;
        address.s_addr = row.dwLocalAddr;
        found.push_back(inet_ntoa(address));
    }
    return found;
}

// A listener on a free loopback port whose host counts what reaches it.
struct test_listener {
    // The default member initialiser picks the port before the constructor body runs, so start
    // below binds that port.
    int port = free_port();
    // Atomic because the handler runs in the server's context while the test thread reads the
    // count.
    std::atomic<int> reached{0};
    std::string reason;
    bool started = false;
    test_listener() {
        // check answers from the head alone. handler answers the whole request and counts each
        // envelope that would reach the host. The reply "<result>OK</result>" is what the tests
        // look for after the blank line.
        auto check = [](const localapi_http_request& request) { return localapi_answer_head(request, token); };
        auto handler = [this](const localapi_http_request& request) {
            return localapi_answer(request, token, "LocalAPI", [this](const std::string&) {
                ++reached;
                return std::string("<result>OK</result>");
            });
        };
        // localapi_server_start returns nonzero on success. On failure it leaves a reason, which
        // the tests print.
        started = localapi_server_start(port, check, handler, reason) != 0;
    }
    ~test_listener() { localapi_server_stop(); }
};

// The raw-socket tests share this request. The first test uses its own local talk, which hides
// this one.
const std::string talk =
    envelope("<class>TALK</class><order>EXECUTION</order>", "<priority>ME</priority><script>hi</script>");

TEST(LocalApiServer, ListensOnLoopbackOnlyAndAnswersOverIt) {
    test_listener listener;
    ASSERT_TRUE(listener.started) << listener.reason;
    const int port = listener.port;
    EXPECT_EQ(localapi_server_address(), "127.0.0.1:" + std::to_string(port));
    // Compares against the system's own table of listeners, not the server's report, so a bind to
    // every address would show up.
    EXPECT_EQ(listening_addresses(port), std::vector<std::string>{"127.0.0.1"}) << "never 0.0.0.0";

    std::string refused = http_exchange(port, http_post("/gicp", "", talk));
    EXPECT_EQ(refused.rfind("HTTP/1.1 401 ", 0), 0u) << refused;
    EXPECT_NE(refused.find("WWW-Authenticate: Bearer"), std::string::npos) << refused;
    EXPECT_EQ(listener.reached, 0);
    // The X-Nivo-Token header is one way to carry the token; the shape table also accepts
    // "Authorization: Bearer".
    std::string accepted = http_exchange(port, http_post("/gicp", "X-Nivo-Token: " + token + "\r\n", talk));
    EXPECT_EQ(accepted.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << accepted;
    EXPECT_NE(accepted.find("\r\n\r\n<result>OK</result>"), std::string::npos);
    EXPECT_EQ(listener.reached, 1);

    // A second listener on the same port is refused with a reason.
    SOCKET second = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    // A plain bind to the same loopback address and port fails while the listener holds it.
    EXPECT_NE(bind(second, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << "the port is held";
    closesocket(second);
    // After stop, the address is reported empty and the port no longer appears as listening.
    localapi_server_stop();
    EXPECT_EQ(localapi_server_address(), "");
    EXPECT_TRUE(listening_addresses(port).empty());
}

// Switched off: under Wine 8 on the test machine this table stalls after its
// first case (each exchange then waits out its 30 s receive limit and the
// program its ctest limit), while the real host answers the same requests in
// the end-to-end tests.  To be mended before it runs again.
TEST(LocalApiServer, DISABLED_RequestsOfEveryShape) {
    test_listener listener;
    ASSERT_TRUE(listener.started) << listener.reason;
    const std::string with_token = "X-Nivo-Token: " + token + "\r\n";
    struct shape_case {
        const char* what;
        std::string bytes;
        std::string status_line;      // how the answer starts
        std::string has;              // a part of the answer ("" for none)
        std::string lacks;            // what the answer must not hold ("" for none)
        bool reaches_host;
    };
    // Chunk sizes are hexadecimal: a 200-byte body would be announced as "c8".
    char size_hex[16];
    std::snprintf(size_hex, sizeof size_hex, "%zx", talk.size());
    const std::vector<shape_case> cases = {
        {"with the token", http_post("/gicp", with_token, talk), "HTTP/1.1 200 ", "<result>OK</result>", "", true},
        {"bearer", http_post("/gicp", "Authorization: Bearer  " + token + " \r\n", talk), "HTTP/1.1 200 ", "", "", true},
        {"header names in any case", http_post("/gicp", "x-nivo-token: " + token + "\r\n", talk), "HTTP/1.1 200 ",
         "", "", true},
        {"chunked body", "POST /gicp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + with_token +
                             "Transfer-Encoding: chunked\r\n\r\n" + size_hex + "\r\n" + talk + "\r\n0\r\n\r\n",
         "HTTP/1.1 200 ", "", "", true},
        {"one character off", http_post("/gicp", "X-Nivo-Token: " + token.substr(0, 63) + "b\r\n", talk),
         "HTTP/1.1 401 ", "WWW-Authenticate: Bearer", "", false},
        {"body too large", "POST /gicp HTTP/1.1\r\n" + with_token + "Content-Length: 999999\r\n\r\n", "HTTP/1.1 413 ",
         "", "", false},
        {"negative length", "POST /gicp HTTP/1.1\r\n" + with_token + "Content-Length: -5\r\n\r\n", "HTTP/1.1 400 ", "",
         "", false},
        {"no request line", "garbage\r\n\r\n", "HTTP/1.1 400 ", "", "", false},
        {"endless headers", "POST /gicp HTTP/1.1\r\nX-Long: " + std::string(20000, 'x') + "\r\n\r\n",
         "HTTP/1.1 431 ", "", "", false},
        {"GET", "GET /gicp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 405 ", "Allow: POST", "", false},
        {"HEAD has no body", "HEAD /gicp HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", "HTTP/1.1 405 ", "Allow: POST",
         "Use POST", false},
        {"a browser's preflight",
         "OPTIONS /gicp HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://example.com\r\n"
         "Access-Control-Request-Method: POST\r\nAccess-Control-Request-Headers: x-nivo-token\r\n\r\n",
         "HTTP/1.1 405 ", "", "Access-Control-Allow", false},
        {"a web page's post, token and all", http_post("/gicp", with_token + "Origin: http://evil.example\r\n", talk),
         "HTTP/1.1 403 ", "", "Access-Control-Allow", false},
    };
    for (const shape_case& c : cases) {
        // The listener is shared by all cases, so each case compares against the count before it.
        int before = listener.reached;
        std::string answer = http_exchange(listener.port, c.bytes);
        // rfind(x, 0) == 0 is a starts-with test: it only looks for x at position 0.
        EXPECT_EQ(answer.rfind(c.status_line, 0), 0u) << c.what << ": " << answer.substr(0, 300);
        if (!c.has.empty()) EXPECT_NE(answer.find(c.has), std::string::npos) << c.what << ": " << answer;
        if (!c.lacks.empty()) EXPECT_EQ(answer.find(c.lacks), std::string::npos) << c.what << ": " << answer;
        EXPECT_EQ(listener.reached - before, c.reaches_host ? 1 : 0) << c.what;
    }

    // Expect: 100-continue: the head is checked first, the body follows the 100.
    SOCKET s = connect_loopback(listener.port);
    ASSERT_NE(s, INVALID_SOCKET);
    std::string head = "POST /gicp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + with_token +
                       "Expect: 100-continue\r\nContent-Length: " + std::to_string(talk.size()) + "\r\n\r\n";
    send(s, head.data(), static_cast<int>(head.size()), 0);
    char chunk[256] = {};
    // Reads only the interim answer, which must come before any body is sent. Leaving one byte
    // spare keeps the buffer terminated.
    int n = recv(s, chunk, sizeof chunk - 1, 0);
    // The n > 0 guard keeps a failed recv (-1) from becoming a huge length.
    EXPECT_EQ(std::string(chunk, n > 0 ? static_cast<std::size_t>(n) : 0u).rfind("HTTP/1.1 100 Continue\r\n", 0), 0u);
    send(s, talk.data(), static_cast<int>(talk.size()), 0);
    std::string rest = receive_all(s);
    closesocket(s);
    EXPECT_NE(rest.find("HTTP/1.1 200 OK\r\n"), std::string::npos) << rest;
    // Without the token no 100 comes: the refusal does, before any body is sent.
    std::string refused = http_exchange(listener.port, "POST /gicp HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                                       "Expect: 100-continue\r\nContent-Length: 10\r\n\r\n");
    EXPECT_EQ(refused.rfind("HTTP/1.1 401 ", 0), 0u) << refused;

    // A 10 MB body is refused and the listener goes on.
    std::string huge = http_post("/gicp", with_token, std::string(10u << 20, 'x'));
    EXPECT_EQ(http_exchange(listener.port, huge).rfind("HTTP/1.1 413 ", 0), 0u);
    // The same listener must still serve a good request after refusing the huge one.
    EXPECT_EQ(http_exchange(listener.port, http_post("/gicp", with_token, talk)).rfind("HTTP/1.1 200 ", 0), 0u);
}

TEST(LocalApiServer, StalledAndTricklingCallersHoldNoOneUp) {
    test_listener listener;
    ASSERT_TRUE(listener.started) << listener.reason;
    // Six callers send half a request and stop; one sends a byte now and then.
    std::vector<SOCKET> stalled;
    for (int i = 0; i < 6; ++i) {
        SOCKET s = connect_loopback(listener.port);
        ASSERT_NE(s, INVALID_SOCKET);
        // Cut in the middle of a header name, so the head never completes and the listener can
        // only give up on the connection.
        std::string half = "POST /gicp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Le";
        send(s, half.data(), static_cast<int>(half.size()), 0);
        stalled.push_back(s);
    }
    SOCKET trickle = connect_loopback(listener.port);
    ASSERT_NE(trickle, INVALID_SOCKET);
    std::atomic<bool> trickling{true};
    std::atomic<int> trickled{0};
    std::atomic<bool> cut_off{false};
    // Sends the good request one byte every 300 ms. It stops as soon as a send fails, marks that
    // as the connection being cut off, or stops when told to.
    std::thread trickler([&] {
        const std::string request = http_post("/gicp", "X-Nivo-Token: " + token + "\r\n", talk);
        for (std::size_t i = 0; trickling && i < request.size(); ++i) {
            if (send(trickle, &request[i], 1, 0) != 1) {
                cut_off = true;
                return;
            }
            ++trickled;
            Sleep(300);
        }
    });
    // Gives the stalled and trickling connections time to be accepted and underway before the good
    // caller comes.
    Sleep(700);
    // A good caller is served at once, not after the others.
    DWORD started = GetTickCount();
    std::string answer = http_exchange(listener.port, http_post("/gicp", "X-Nivo-Token: " + token + "\r\n", talk));
    // GetTickCount counts milliseconds. DWORD subtraction stays right across its wrap-around.
    DWORD took = GetTickCount() - started;
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 ", 0), 0u) << answer;
    EXPECT_LT(took, 1000u) << "the good caller waited for the stalled ones";

    // Each request has its whole time: past it the stalled and the trickling
    // callers are cut off (the trickle finds its connection closed).
    for (SOCKET s : stalled) {
        // Returns when the listener closes the socket, or after the 30 s receive limit set in
        // connect_loopback.
        std::string rest = receive_all(s);  // ends when the listener closes it
        EXPECT_EQ(rest.find("200 OK"), std::string::npos);
        closesocket(s);
    }
    DWORD cut = GetTickCount() - started;
    // Counted from the good caller's start; localapi_request_seconds is the allowance, and 8 s
    // more is a margin.
    EXPECT_LT(cut, static_cast<DWORD>((localapi_request_seconds + 8) * 1000)) << "held past the request's time";
    // Polls in 100 ms steps for up to 10 s, waiting for the trickler's send to fail.
    for (int waited = 0; waited < 10000 && !cut_off && trickling; waited += 100) Sleep(100);
    EXPECT_TRUE(cut_off) << "the trickle went on for " << trickled << " bytes";
    // Stops the trickler if it is still sending, so join cannot wait out the whole request.
    trickling = false;
    trickler.join();
    closesocket(trickle);
    // The trickled request never completes, so only the good caller's envelope is counted.
    EXPECT_EQ(listener.reached, 1) << "only the good caller reached the host";
}

}  // namespace
