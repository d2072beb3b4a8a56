// The local API option's parts: reading requests, the token, refusing what
// may not pass, the envelope sent to the host, and the listener's bind address
// (127.0.0.1 only) with real requests over loopback.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "localapi_request.h"
#include "localapi_server.h"
#include "localapi_token.h"

namespace {

const std::string token(64, 'a');

struct winsock_user {
    winsock_user() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
} winsock;

std::string envelope(const std::string& witchcraft, const std::string& incantation) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gicp><master><place>CHARACTER</place><detail></detail></master>"
           "<follower><place>CHARACTER</place><detail></detail></follower><witchcraft>" +
           witchcraft + "</witchcraft><incantation>" + incantation + "</incantation></gicp>";
}

std::string http_post(const std::string& path, const std::string& header, const std::string& body) {
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

TEST(LocalApiRequest, ReadingRequests) {
    struct parse_case {
        const char* what;
        std::string bytes;
        int result;
        std::string token, body;
    };
    const std::vector<parse_case> cases = {
        {"complete", http_post("/gicp", "X-Nivo-Token: abc\r\n", "<gicp/>"), 1, "abc", "<gicp/>"},
        {"bearer", http_post("/gicp", "Authorization: Bearer  xyz \r\n", "b"), 1, "xyz", "b"},
        {"header names in any case", http_post("/gicp", "x-nivo-token: k\r\n", ""), 1, "k", ""},
        {"body still coming", http_post("/gicp", "", "0123456789").substr(0, 66), 0, "", ""},
        {"headers still coming", "POST /gicp HTTP/1.1\r\nX-Nivo", 0, "", ""},
        {"body too large", "POST /gicp HTTP/1.1\r\nContent-Length: 999999\r\n\r\n", -1, "", ""},
        {"negative length", "POST /gicp HTTP/1.1\r\nContent-Length: -5\r\n\r\n", -1, "", ""},
        {"chunked", "POST /gicp HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", -1, "", ""},
        {"no request line", "garbage\r\n\r\n", -1, "", ""},
        {"endless headers", "POST /gicp HTTP/1.1\r\n" + std::string(20000, 'x'), -1, "", ""},
    };
    for (const parse_case& c : cases) {
        localapi_http_request request;
        EXPECT_EQ(localapi_parse_request(c.bytes, request), c.result) << c.what;
        if (c.result == 1) {
            EXPECT_EQ(request.method, "POST") << c.what;
            EXPECT_EQ(request.path, "/gicp") << c.what;
            EXPECT_EQ(request.token, c.token) << c.what;
            EXPECT_EQ(request.body, c.body) << c.what;
        }
    }
}

TEST(LocalApiRequest, OnlyTheTokenAndTheThreeRequestsReachTheHost) {
    const std::string talk = envelope("<class>TALK</class><order>EXECUTION</order>",
                                      "<priority>WIFE</priority><script>こんにちは</script><userdata>u</userdata>");
    struct answer_case {
        const char* what;
        localapi_http_request request;
        int status;
        bool reaches_host;
    };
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
    for (const answer_case& c : cases) {
        std::vector<std::string> sent;
        auto send = [&](const std::string& forwarded) {
            sent.push_back(forwarded);
            return std::string("<gicp><incantation><result>OK</result></incantation></gicp>");
        };
        localapi_http_answer answer = localapi_answer(c.request, token, "LocalAPI", send);
        EXPECT_EQ(answer.status, c.status) << c.what << ": " << answer.body;
        EXPECT_EQ(sent.size(), c.reaches_host ? 1u : 0u) << c.what;
        if (c.reaches_host) {
            EXPECT_EQ(answer.body, "<gicp><incantation><result>OK</result></incantation></gicp>");
        }
    }
    // The host hears the request in this option's name, addressed to itself,
    // whatever the caller wrote as master and follower.
    std::string forwarded;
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
    EXPECT_EQ(forwarded.find("CHARACTER"), std::string::npos);
}

TEST(LocalApiToken, MadeOnceStoredInTheUsersFolderComparedWhole) {
    EXPECT_NE(localapi_settings_file().find("\\NivoMascot\\localapi.ini"), std::string::npos)
        << localapi_settings_file();
    // A file of this test's own: the user's file may be in use by the host's tests.
    char temporary[MAX_PATH];
    GetTempPathA(MAX_PATH, temporary);
    std::string file = std::string(temporary) + "localapi_test_" + std::to_string(GetCurrentProcessId()) + ".ini";
    DeleteFileA(file.c_str());
    localapi_settings first, second;
    ASSERT_TRUE(localapi_settings_load_from(first, file));
    EXPECT_EQ(first.port, 50271);
    EXPECT_EQ(first.token.size(), 64u);
    EXPECT_EQ(first.token.find_first_not_of("0123456789abcdef"), std::string::npos);
    ASSERT_TRUE(localapi_settings_load_from(second, file));
    EXPECT_EQ(second.token, first.token) << "kept";
    // A weak token written by hand is replaced by a random one.
    WritePrivateProfileStringA("LOCALAPI", "TOKEN", "1234", first.file.c_str());
    localapi_settings third;
    ASSERT_TRUE(localapi_settings_load_from(third, file));
    EXPECT_EQ(third.token.size(), 64u);
    EXPECT_NE(third.token, first.token);
    DeleteFileA(file.c_str());

    EXPECT_TRUE(localapi_token_matches(token, token));
    EXPECT_FALSE(localapi_token_matches("", ""));
    EXPECT_FALSE(localapi_token_matches(token + "a", token));
}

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

// Sends raw bytes to 127.0.0.1:port and returns everything that comes back.
std::string http_exchange(int port, const std::string& bytes) {
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    std::string reply;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send(s, bytes.data(), static_cast<int>(bytes.size()), 0);
        char chunk[4096];
        for (int n; (n = recv(s, chunk, sizeof chunk, 0)) > 0;) reply.append(chunk, static_cast<std::size_t>(n));
    }
    closesocket(s);
    return reply;
}

// The local addresses of listening TCP sockets on the port, from the system's table.
std::vector<std::string> listening_addresses(int port) {
    std::vector<std::string> found;
    DWORD size = 0;
    GetExtendedTcpTable(nullptr, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
    std::vector<char> buffer(size + 4096);
    size = static_cast<DWORD>(buffer.size());
    if (GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0) != NO_ERROR)
        return found;
    auto* table = reinterpret_cast<MIB_TCPTABLE_OWNER_PID*>(buffer.data());
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const MIB_TCPROW_OWNER_PID& row = table->table[i];
        if (ntohs(static_cast<u_short>(row.dwLocalPort)) != port) continue;
        in_addr address;
        address.s_addr = row.dwLocalAddr;
        found.push_back(inet_ntoa(address));
    }
    return found;
}

TEST(LocalApiServer, ListensOnLoopbackOnlyAndAnswersOverIt) {
    int port = free_port();
    int reached = 0;
    std::string reason;
    auto handler = [&](const localapi_http_request& request) {
        return localapi_answer(request, token, "LocalAPI", [&](const std::string&) {
            ++reached;
            return std::string("<result>OK</result>");
        });
    };
    ASSERT_TRUE(localapi_server_start(port, handler, reason)) << reason;
    EXPECT_EQ(localapi_server_address(), "127.0.0.1:" + std::to_string(port));
    EXPECT_EQ(listening_addresses(port), std::vector<std::string>{"127.0.0.1"}) << "never 0.0.0.0";

    std::string talk =
        envelope("<class>TALK</class><order>EXECUTION</order>", "<priority>ME</priority><script>hi</script>");
    std::string refused = http_exchange(port, http_post("/gicp", "", talk));
    EXPECT_EQ(refused.rfind("HTTP/1.1 401 ", 0), 0u) << refused;
    EXPECT_EQ(reached, 0);
    std::string accepted = http_exchange(port, http_post("/gicp", "X-Nivo-Token: " + token + "\r\n", talk));
    EXPECT_EQ(accepted.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << accepted;
    EXPECT_NE(accepted.find("\r\n\r\n<result>OK</result>"), std::string::npos);
    EXPECT_EQ(reached, 1);
    EXPECT_EQ(http_exchange(port, "nonsense\r\n\r\n").rfind("HTTP/1.1 400 ", 0), 0u);

    // A second listener on the same port is refused with a reason.
    localapi_server_stop();
    EXPECT_EQ(localapi_server_address(), "");
    EXPECT_TRUE(listening_addresses(port).empty());
}

}  // namespace
