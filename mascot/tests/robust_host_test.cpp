// The host's GICP entry with the real engine (character.dll) and a test option
// that answers from inside its calls: bounded talk lines and waits, emoji and
// stray bytes stepped into the talk window's text, message words kept as text
// by the macros, re-entrant FUNCTION gathering refused, a cut-in answered with
// a new TALK, the owner's spelling of an order, one escaping rule for text in
// envelopes, and a late call of a stopped engine.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "mascot_control_character.h"
#include "mascot_control_option.h"
#include "mascot_export.h"
#include "mascot_gicp.h"
#include "mascot_gicp_notice.h"
#include "mascot_gicp_talk.h"
#include "mascot_script.h"
#include "nivoapi_memory.h"
#include "nivoapi_xml.h"
#include "program_fixture.h"

namespace fs = std::filesystem;

namespace {

std::string between(const std::string& text, const char* open, const char* close) {
    xml_range r;
    if (!xml_range_bind(&r, text.c_str()) || !xml_range_narrow(&r, open, close)) return {};
    return std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
}

std::string envelope(const char* master, const char* follower, const char* witchcraft, const std::string& incantation) {
    int n = gicp_format(nullptr, 0, master, follower, witchcraft, incantation.c_str());
    std::string text(static_cast<std::size_t>(n), '\0');
    gicp_format(text.data(), n, master, follower, witchcraft, incantation.c_str());
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Sends an envelope through the host's entry; returns the reply's text.
std::string exchange(const char* witchcraft, const std::string& incantation,
                     const char* master = GICP_PLACE_CHARACTER) {
    std::string request = envelope(master, GICP_PLACE_MASCOT, witchcraft, incantation);
    int size = static_cast<int>(request.size()) + 1;
    char* buffer = static_cast<char*>(memory_malloci(size, "test", __FILE__, __LINE__));
    std::memcpy(buffer, request.c_str(), request.size() + 1);
    communication(&buffer, &size);
    std::string text = buffer ? buffer : "";
    if (buffer) memory_freei(buffer, "test", __FILE__, __LINE__);
    return text;
}

std::string result_of(const std::string& reply) {
    return between(between(reply, "<incantation>", "</incantation>"), "<result>", "</result>");
}

std::string talk(const char* priority, const std::string& script) {
    return result_of(exchange(
        "<class>TALK</class><order>EXECUTION</order>",
        std::string("<priority>") + priority + "</priority><script>" + script + "</script><userdata></userdata>"));
}

const std::string option_place = "<place>OPTION</place><detail><name>hostile</name></detail>";

// A program folder with the test character (the real engine) and one option,
// "hostile", whose answers the test writes; the host's state as the start
// leaves it, without windows.
struct host_with_engine {
    program_fixture program;
    mascot_system system{};
    host_with_engine() {
        program.write_character("test");
        fs::create_directories(program.path("option\\hostile"));
        fs::copy_file(TEST_OPTION_DLL, program.path("option\\hostile\\option.dll"));
        program.write("option\\hostile\\document.xml",
                      "<information><name>hostile</name></information><configuration><identity>hostile</identity></"
                      "configuration>");
        std::strcpy(system.program_folder, program.folder.c_str());
        std::strcpy(system.character, "test");
        system.tweet_countdown = -1;
        mascot_export_attach(&system);
        gicp_setup(memory_malloci, memory_freei, communication, status);
    }
    void start() {
        ASSERT_EQ(control_option(option_scan, &system), 1);
        control_option(option_start_all, &system);
        ASSERT_EQ(control_character(control_open, &system), 1);
        ASSERT_EQ(control_character(control_start, &system), 1);
        received();
    }
    ~host_with_engine() {
        talk_finish(&system, talk_status_break);
        if (system.engine) {
            control_character(control_stop, &system);
            control_character(control_close, &system);
        }
        control_option(option_stop_all, &system);
        control_option(option_save_release, &system);
        mascot_export_attach(nullptr);
    }
    // What the option received since the last look, one line each.
    std::vector<std::string> received() {
        std::vector<std::string> lines;
        std::string all = program.read("received.txt");
        for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(all.substr(at, end - at));
        program.write("received.txt", "");
        return lines;
    }
    mascot_talk_script* playing() const {
        return system.script_playing ? static_cast<mascot_talk_script*>(system.script) : nullptr;
    }
    // Reveal ticks until the script holds (or gives up); returns the text shown.
    std::wstring reveal_all() {
        mascot_talk_script* s = playing();
        for (int i = 0; s && i < 100000 && s->state == talk_revealing; ++i) talk_script_tick(tick_reveal, s);
        return s ? s->display : L"<no talk>";
    }
};

int count_of(const std::vector<std::string>& lines, const std::string& part) {
    int n = 0;
    for (const auto& line : lines) n += line.find(part) != std::string::npos;
    return n;
}

}  // namespace

TEST(RobustTalk, LinesAndWaitsAreBoundedAndEveryCharacterIsShown) {
    host_with_engine host;
    host.start();
    // A line longer than the host takes is refused, not played for hours.
    EXPECT_EQ(talk("WIFE", std::string(talk_line_limit + 1, 'a')), "BADREQUEST");
    EXPECT_EQ(host.playing(), nullptr);

    // A wait of 2^31-1 ticks is cut to the bound.
    ASSERT_EQ(talk("WIFE", "a\\w[2147483647]b"), "OK");
    mascot_talk_script* s = host.playing();
    ASSERT_NE(s, nullptr);
    talk_script_tick(tick_reveal, s);
    talk_script_tick(tick_reveal, s);
    EXPECT_EQ(s->wait, talk_wait_limit);
    talk_finish(&host.system, talk_status_break);
    ASSERT_EQ(talk("WIFE", "a\\w[-5]b"), "OK");
    EXPECT_EQ(host.reveal_all(), L"ab") << "a negative wait is no wait";
    talk_finish(&host.system, talk_status_break);

    // An emoji is one step shown as its surrogate pair; a stray byte is one
    // replacement character and swallows nothing after it.
    struct {
        const char* script;
        const wchar_t* shown;
    } cases[] = {
        {"x\xF0\x9F\x98\x80y", L"x\xD83D\xDE00y"},
        {"a\x80"
         "bcdef",
         L"a\xFFFD"
         L"bcdef"},
        {"a\xFC"
         "bcdef",
         L"a\xFFFD"
         L"bcdef"},
        {"\xE3\x81\x82\xE3\x81", L"\x3042\xFFFD\xFFFD"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(talk("WIFE", c.script), "OK") << c.script;
        EXPECT_EQ(host.reveal_all(), c.shown) << testing::PrintToString(std::string(c.script));
        talk_finish(&host.system, talk_status_break);
    }
}

TEST(RobustTalk, ACutInAnsweredWithANewTalkLeavesNoTalkBehind) {
    host_with_engine host;
    // The option answers the FINISH of the talk being cut off with a TALK of its own.
    host.program.write("option\\hostile\\once_FINISH.txt",
                       envelope(option_place.c_str(), GICP_PLACE_MASCOT, "<class>TALK</class><order>EXECUTION</order>",
                                "<priority>DAUGHTER</priority><script>nested</script><userdata>n</userdata>"));
    host.start();
    ASSERT_EQ(talk("ME", "first"), "OK");
    ASSERT_EQ(talk("WIFE", "outer"), "OK");
    ASSERT_NE(host.playing(), nullptr);
    EXPECT_EQ(host.playing()->text, "outer") << "the request won over the nested talk too";
    EXPECT_EQ(between(host.program.read("option\\hostile\\asked1.txt"), "<result>", "</result>"), "OK")
        << "the nested talk was accepted and played";
    talk_finish(&host.system, talk_status_completion);
    auto lines = host.received();
    EXPECT_EQ(count_of(lines, "> START from MASCOT"), 3) << "first, nested, outer";
    EXPECT_EQ(count_of(lines, "> FINISH from MASCOT"), 3) << "each talk that started also finished";
    EXPECT_EQ(host.playing(), nullptr);

    // A plug-in that answers every FINISH with a new TALK cannot keep a
    // request breaking talks for ever.
    host.program.write("option\\hostile\\on_FINISH.txt",
                       envelope(option_place.c_str(), GICP_PLACE_MASCOT, "<class>TALK</class><order>EXECUTION</order>",
                                "<priority>ME</priority><script>again</script><userdata></userdata>"));
    ASSERT_EQ(talk("ME", "first"), "OK");
    EXPECT_EQ(talk("WIFE", "outer"), "CONFLICT");
    DeleteFileA(host.program.path("option\\hostile\\on_FINISH.txt").c_str());
    talk_finish(&host.system, talk_status_break);
    lines = host.received();
    EXPECT_EQ(count_of(lines, "> START from MASCOT"), count_of(lines, "> FINISH from MASCOT"));
}

TEST(RobustFunction, GatheringFromInsideAGatheringIsRefused) {
    host_with_engine host;
    host.program.write("option\\hostile\\functions.txt", "PING=x\r\n");
    host.program.write("option\\hostile\\on_GETFUNCTION.txt",
                       envelope(option_place.c_str(), GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>LIST</order>",
                                "<type>ORDER</type>"));
    host.start();
    std::string reply = exchange("<class>FUNCTION</class><order>LIST</order>", "<type>ORDER</type>");
    EXPECT_EQ(result_of(reply), "OK");
    EXPECT_NE(reply.find(">PING<"), std::string::npos) << reply;
    EXPECT_EQ(between(host.program.read("option\\hostile\\asked1.txt"), "<result>", "</result>"), "NOTSUPPORTED")
        << "the inner gathering was refused instead of recursing";
}

TEST(RobustFunction, TheOwnerGetsItsSpellingAndTextKeepsItsAmpersands) {
    host_with_engine host;
    host.program.write("character\\test\\intelligence.txt", "R&D Q&A<now>\r\n");
    host.start();
    // The engine offers TALK; the request spells it "talk".  The typed text
    // travels escaped and the engine reads it plain.
    EXPECT_EQ(
        result_of(exchange("<class>FUNCTION</class><order>REQUEST</order>",
                           "<order>talk</order><param>R&amp;D</param><userdata></userdata>", option_place.c_str())),
        "OK");
    ASSERT_NE(host.playing(), nullptr) << "the engine answered, so it got its own spelling";
    EXPECT_EQ(host.playing()->text, "\\m[talk]Q&A<now>") << "escaped by the engine, undone by the host";
    EXPECT_EQ(host.reveal_all(), L"Q&A<now>");
    // TALK BREAK hands the script back inside an envelope: escaped again.
    std::string reply = exchange("<class>TALK</class><order>BREAK</order>", "<userdata></userdata>");
    EXPECT_NE(reply.find("<script>\\m[talk]Q&amp;A&lt;now&gt;</script>"), std::string::npos) << reply;
}

TEST(RobustMacros, WordsFromAMessageAreTextAndTheLineIsBounded) {
    host_with_engine host;
    host.program.write("character\\test\\scripts\\script001.xml",
                       "<sorvik><event><information>NOTICE</information><parameter>MESSAGE</parameter></event><items>"
                       "<item no=\"1\"><attribute>NORMAL</attribute><script>$replace{sender} says "
                       "$replace{message}</script></item></items></sorvik>");
    host.start();
    // A sender and message that name the macros themselves: once expanded
    // they stay as they were written.
    notice_send(&host.system, "NOTICE", "MESSAGE",
                "<sender>$replace{sender}</sender><message>$replace{message}!</message>", "");
    ASSERT_NE(host.playing(), nullptr);
    EXPECT_EQ(host.playing()->text, "$replace{sender} says $replace{message}!");
    talk_finish(&host.system, talk_status_break);

    // An 11 KB message: the expanded line stays bounded (the engine cuts it
    // to what the host takes).
    std::string big(11000, 'w');
    notice_send(&host.system, "NOTICE", "MESSAGE", ("<sender>s</sender><message>" + big + "</message>").c_str(), "");
    if (mascot_talk_script* s = host.playing()) {
        EXPECT_LE(s->text.size(), talk_line_limit);
    }
    talk_finish(&host.system, talk_status_break);
}

TEST(RobustExport, ALateCallOfAStoppedEngineIsRefused) {
    host_with_engine host;
    host.start();
    WNDCLASSW wc{};
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == mascot_message_carried_call) {
            mascot_run_carried_call(reinterpret_cast<mascot_system*>(GetWindowLongPtrW(w, GWLP_USERDATA)), lp);
            return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"RobustCarry";
    RegisterClassW(&wc);
    host.system.mascot_window =
        CreateWindowExW(0, L"RobustCarry", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(host.system.mascot_window, nullptr);
    SetWindowLongPtrW(host.system.mascot_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host.system));
    // The worker's answer is carried over to the window's thread, but the
    // engine stops (a character switch) before that thread gets to it.
    std::string reply;
    bool done = false;
    std::thread worker([&] {
        reply = exchange("<class>TALK</class><order>EXECUTION</order>",
                         "<priority>WIFE</priority><script>late</script><userdata></userdata>");
        done = true;
    });
    Sleep(300);
    control_character(control_stop, &host.system);
    for (int i = 0; i < 500 && !done; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    worker.join();
    EXPECT_EQ(result_of(reply), "ERROR");
    EXPECT_EQ(host.playing(), nullptr) << "the old character's line does not play for the next one";
    // A call of the engine now running goes through.
    done = false;
    std::thread current([&] {
        reply = exchange("<class>TALK</class><order>EXECUTION</order>",
                         "<priority>WIFE</priority><script>now</script><userdata></userdata>");
        done = true;
    });
    for (int i = 0; i < 500 && !done; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    current.join();
    EXPECT_EQ(result_of(reply), "OK");
    DestroyWindow(host.system.mascot_window);
    host.system.mascot_window = nullptr;
}
