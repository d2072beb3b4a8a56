// The shipped local API option in the real host, switched on: a request over
// 127.0.0.1 with the user's token makes the character talk, and one without
// the token or with a wrong one is refused with 401 and says nothing; the
// listener is bound to 127.0.0.1 only.  A port taken at start leaves the
// option on, says why, and the listener binds once the port is free.  The
// token lives in the test's own program folder (where the host keeps its
// data), never in the user's profile.  (Shipped switched off:
// local_api_option_test.cpp.)
#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <shlobj.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "program_fixture.h"

namespace fs = std::filesystem;

namespace {

struct winsock_user {
    winsock_user() {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    }
    ~winsock_user() { WSACleanup(); }
};

void install_local_api(const program_fixture& program) {
    fs::create_directories(program.path("option\\localapi"));
    fs::copy_file(LOCALAPI_DLL, program.path("option\\localapi\\option.dll"));
    fs::copy_file(LOCALAPI_DOCUMENT, program.path("option\\localapi\\document.xml"));
}

// The local API's settings in the program folder, which the host uses for its
// data when it can write there (as in every test).
void local_api_settings(const program_fixture& program, int port, const std::string& token) {
    std::string ini = program.path("localapi.ini");
    WritePrivateProfileStringA("LOCALAPI", "PORT", std::to_string(port).c_str(), ini.c_str());
    WritePrivateProfileStringA("LOCALAPI", "TOKEN", token.c_str(), ini.c_str());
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

// POSTs a body to 127.0.0.1:port/gicp with the given extra header; returns the whole answer.
std::string post(int port, const std::string& header, const std::string& body) {
    std::string request = "POST /gicp HTTP/1.1\r\nHost: 127.0.0.1\r\n" + header +
                          "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<u_short>(port));
    DWORD limit = 20000;
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&limit), sizeof limit);
    std::string answer;
    if (connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        send(s, request.data(), static_cast<int>(request.size()), 0);
        char chunk[4096];
        for (int n; (n = recv(s, chunk, sizeof chunk, 0)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
    }
    closesocket(s);
    return answer;
}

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
        if (ntohs(static_cast<u_short>(table->table[i].dwLocalPort)) != port) continue;
        in_addr address;
        address.s_addr = table->table[i].dwLocalAddr;
        found.push_back(inet_ntoa(address));
    }
    return found;
}

}  // namespace

TEST(LocalApi, TheTokenMakesTheCharacterTalkOverLoopback) {
    winsock_user winsock;
    program_fixture program;
    program.write_theme("test");
    program.write_character("test");
    program.write_config(test_settings({{"CONFIG/GICPLOG", "1"}, {"OPTION/OPTION[0]", "localapi,1"}}));
    install_local_api(program);
    const int port = free_port();
    const std::string token(64, 'e');
    local_api_settings(program, port, token);

    running_mascot host(program);
    HWND window = host.window;
    ASSERT_NE(window, nullptr);
    // The character's own greeting ends first, so that the window shows only what the requests make her say.
    pump_messages(1000);
    for (int i = 0; i < 200; ++i) {
        HWND greeting = FindWindowA("TalkWindowClass", nullptr);
        if (!greeting || !IsWindowVisible(greeting)) break;
        pump_messages(100);
    }
    EXPECT_EQ(listening_addresses(port), std::vector<std::string>{"127.0.0.1"}) << "bound to loopback only";

    const std::string talk =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><gicp><master><place>SOMEONE</place><detail></detail></master>"
        "<follower><place>MASCOT</place><detail></detail></follower><witchcraft><class>TALK</class><order>EXECUTION</"
        "order>"
        "</witchcraft><incantation><priority>WIFE</priority><script>Hello from curl.</script><userdata>api</userdata>"
        "</incantation></gicp>";
    struct refused_case {
        const char* what;
        std::string header;
    };
    for (const refused_case& c : {refused_case{"no token", ""},
                                  refused_case{"wrong token", "X-Nivo-Token: " + std::string(64, 'f') + "\r\n"}}) {
        std::string answer = post(port, c.header, talk);
        EXPECT_EQ(answer.rfind("HTTP/1.1 401 ", 0), 0u) << c.what << ": " << answer;
    }
    pump_messages(300);
    EXPECT_EQ(program.read("gicp.log").find("Hello from curl."), std::string::npos) << "nothing said without the token";
    HWND talk_window = FindWindowA("TalkWindowClass", nullptr);
    EXPECT_FALSE(talk_window && IsWindowVisible(talk_window));

    std::string answer = post(port, "X-Nivo-Token: " + token + "\r\n", talk);
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(answer.find("<result>OK</result>"), std::string::npos) << "the host's reply comes back: " << answer;
    pump_messages(500);
    std::string log = program.read("gicp.log");
    EXPECT_NE(
        log.find("<information>TALK</information><parameter>START</parameter></event><data><script>Hello from curl."),
        std::string::npos)
        << log.substr(0, 3000);
    EXPECT_NE(log.find("<name>LocalAPI</name>"), std::string::npos) << "the request came in the option's name";
    talk_window = FindWindowA("TalkWindowClass", nullptr);
    EXPECT_TRUE(talk_window && IsWindowVisible(talk_window)) << "the talk window shows the line";

    EXPECT_TRUE(host.exit());
    EXPECT_TRUE(listening_addresses(port).empty()) << "the listener ends with the host";
    // The token stayed in the test's own folder: nothing of it in the user's profile.
    wchar_t* roaming = nullptr;
    SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &roaming);
    std::string profile = (fs::path(roaming) / "NivoMascot" / "localapi.ini").string();
    CoTaskMemFree(roaming);
    std::ifstream in(profile, std::ios::binary);
    std::string profile_text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(profile_text.find(token), std::string::npos) << profile;
}

TEST(LocalApi, ABusyPortKeepsTheOptionOnAndItListensOnceThePortIsFree) {
    winsock_user winsock;
    program_fixture program;
    program.write_theme("test");
    program.write_character("test");
    program.write_config(test_settings({{"OPTION/OPTION[0]", "localapi,1"}}));
    install_local_api(program);
    const std::string token(64, 'd');
    // Another program holds the port when the mascot starts.
    SOCKET holder = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int size = sizeof address;
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
    listen(holder, 4);
    const int port = ntohs(address.sin_port);
    local_api_settings(program, port, token);

    running_mascot host(program);
    ASSERT_NE(host.window, nullptr);
    std::string log;
    for (int waited = 0; waited < 20000 && log.find("Local API: Not listening") == std::string::npos; waited += 200) {
        pump_messages(200);
        log = program.read("error.log");
    }
    EXPECT_NE(log.find("Local API: Not listening: port " + std::to_string(port) + " on 127.0.0.1 is not free"),
              std::string::npos)
        << "error.log says why: " << log;
    EXPECT_NE(log.find("trying again"), std::string::npos) << log;

    // The port comes free: within a few tries the local API answers.
    closesocket(holder);
    const std::string talk =
        "<gicp><witchcraft><class>TALK</class><order>EXECUTION</order></witchcraft><incantation><priority>WIFE"
        "</priority><script>Back again.</script><userdata>api</userdata></incantation></gicp>";
    std::string answer;
    for (int waited = 0; waited < 30000 && answer.rfind("HTTP/1.1 200 ", 0) != 0; waited += 500) {
        pump_messages(500);
        answer = post(port, "X-Nivo-Token: " + token + "\r\n", talk);
    }
    EXPECT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer;
    EXPECT_NE(program.read("error.log").find("the port is free again"), std::string::npos);

    EXPECT_TRUE(host.exit());
    EXPECT_NE(program.read("config.ini").find("OPTION[0]=localapi,1"), std::string::npos)
        << "the user's choice is kept: " << program.read("config.ini");
}
