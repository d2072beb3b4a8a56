// The generator bridge as users run it: the real mascot.exe with the engine in
// external mode and the shipped nivobridge.exe (in the program's "bridge"
// folder, its settings file beside it) as the generator, against a stand-in
// language model server on 127.0.0.1.  A line typed at the console comes back
// as the character's talk.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "program_fixture.h"
#include "stand_in_server.h"

namespace fs = std::filesystem;

namespace {

std::string chat_answer(const std::string& content) {
    return R"({"id":"c1","object":"chat.completion","choices":[{"index":0,"message":{"role":"assistant","content":")" +
           content + R"("},"finish_reason":"stop"}]})";
}

// Waits until the file holds the text (or gives up).
bool wait_for_text(const program_fixture& program, const std::string& file, const std::string& text, int milliseconds) {
    for (int waited = 0; waited < milliseconds; waited += 100) {
        if (program.read(file).find(text) != std::string::npos) return true;
        Sleep(100);
    }
    return false;
}

// The end of a long log, where the latest exchanges are.
std::string tail(const std::string& text) { return text.size() > 6000 ? text.substr(text.size() - 6000) : text; }

// Types into the console's input line as keystrokes arriving at the window would.
void type_into(HWND input, const std::string& text) {
    for (char c : text) {
        PostMessageW(input, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
        Sleep(60);
    }
}

}  // namespace

TEST(BridgeHost, ATypedLineIsAnsweredThroughTheBridgeAsTheCharactersTalk) {
    stand_in_server server({200, "application/json", {chat_answer("Fine, thank you.\\nAnd you?")}});
    program_fixture program;
    program.write_theme("test");
    program.write_character("test");
    program.write_config({{"CHARACTER/CHARACTER", "test"},
                          {"THEME/THEME", "test"},
                          {"CONFIG/LANGUAGE", "english.xml"},
                          {"CONFIG/GICPLOG", "1"},
                          {"STATUS/CONTROLWINDOW", "1"},
                          {"STATUS/STATUSWINDOW", "0"},
                          {"CONFIG/TEXTCLEAR", "1"}});
    // Shipped as users get it: the program's bridge folder, the engine pointed at it.
    fs::create_directories(program.path("bridge"));
    fs::copy_file(NIVOBRIDGE_EXE, program.path("bridge\\nivobridge.exe"));
    program.write("bridge\\nivobridge.ini", "[BRIDGE]\r\nPRESET=llamacpp\r\nENDPOINT=http://127.0.0.1:" +
                                                std::to_string(server.port()) + "/v1\r\nTIMEOUT=30\r\n");
    std::string engine = program.path("character\\test\\config.ini");
    WritePrivateProfileStringA("CONFIG", "TWEETMODE", "1", engine.c_str());
    WritePrivateProfileStringA("CONFIG", "CHATMODE", "2", engine.c_str());
    WritePrivateProfileStringA("EXTERNAL", "PROGRAM", program.path("bridge\\nivobridge.exe").c_str(), engine.c_str());
    WritePrivateProfileStringA("EXTERNAL", "COMMANDLINE", "", engine.c_str());
    WritePrivateProfileStringA("EXTERNAL", "CHARACTER", "You are a cheerful desktop companion.", engine.c_str());

    running_mascot host(program);
    HWND window = host.window;
    ASSERT_NE(window, nullptr);
    HWND control = nullptr;
    for (int i = 0; i < 100 && !(control && IsWindowVisible(control)); ++i) {
        Sleep(100);
        control = FindWindowA("ControlWindowClass", nullptr);
    }
    ASSERT_TRUE(control && IsWindowVisible(control)) << "the console is shown";
    HWND input = GetDlgItem(control, 3);
    ASSERT_NE(input, nullptr);
    Sleep(1000);

    // A line that names no order goes whole to the engine as talk.
    type_into(input, "how are you");
    PostMessageW(input, WM_KEYDOWN, VK_RETURN, 0);

    EXPECT_TRUE(wait_for_text(program, "gicp.log", "<script>Fine, thank you.", 40000))
        << tail(program.read("gicp.log")) << "\nbridge log:\n"
        << program.read("bridge\\nivobridge.log");
    std::string log = program.read("gicp.log");
    EXPECT_NE(log.find("<order>TALK</order><param>how are you</param>"), std::string::npos)
        << "the typed line went to the engine";
    EXPECT_EQ(log.find("And you?"), std::string::npos) << "only the answer's first line is said";
    EXPECT_TRUE(
        wait_for_text(program, "gicp.log", "<parameter>START</parameter></event><data><script>Fine, thank you.", 10000))
        << "the host plays it as a talk";
    HWND talk = FindWindowA("TalkWindowClass", nullptr);
    EXPECT_TRUE(talk && IsWindowVisible(talk)) << "the talk window shows the answer";
    // The whole prompt file went as the user's message, the character text first.
    std::string prompt = program.read("character\\test\\external\\input.txt");
    EXPECT_NE(prompt.find("how are you"), std::string::npos) << prompt;
    EXPECT_NE(server.last_body().find("You are a cheerful desktop companion."), std::string::npos)
        << server.last_body();
    EXPECT_NE(server.last_request().find("POST /v1/chat/completions"), std::string::npos) << server.last_request();
    EXPECT_NE(program.read("bridge\\nivobridge.log").find("Answered"), std::string::npos)
        << program.read("bridge\\nivobridge.log");

    EXPECT_TRUE(host.exit());
}
