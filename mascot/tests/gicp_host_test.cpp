// The host's GICP entry with real option programs (test option.dll in option
// folders): routing, the broadcast order, the host's own classes, gicp.log,
// and calls carried over from another thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include <windows.h>
#include <commctrl.h>
#include <richedit.h>
#include <shlobj.h>

#include "mascot_control_character.h"
#include "mascot_control_option.h"
#include "mascot_data_language.h"
#include "mascot_document_theme.h"
#include "mascot_export.h"
#include "mascot_gicp.h"
#include "mascot_gicp_function.h"
#include "mascot_gicp_log.h"
#include "mascot_gicp_notice.h"
#include "mascot_gicp_talk.h"
#include "mascot_script.h"
#include "mascot_sheet.h"
#include "mascot_theme_image.h"
#include "mascot_window.h"
#include "mascot_window_control.h"
#include "mascot_window_edit.h"
#include "mascot_window_input.h"
#include "mascot_window_menu.h"
#include "mascot_window_paint.h"
#include "mascot_window_status.h"
#include "nivoapi_dpi.h"
#include "nivoapi_memory.h"
#include "nivoapi_winapiu.h"
#include "nivoapi_xml.h"
#include "program_fixture.h"

namespace fs = std::filesystem;

namespace {

// Shared host state for the GICP tests: a temporary program folder and the mascot_system that the
// exported entries work on. The constructor builds three option folders holding the test option
// library, one folder with no identity, and a config.ini that orders them. The destructor stops
// the options, saves and releases them, then detaches the system.
struct gicp_host {
    program_fixture program;
    mascot_system system{};
    gicp_host() {
        std::strcpy(system.program_folder, program.folder.c_str());
        // The system is attached before gicp_setup, which gives the GICP layer memory_malloci and
        // memory_freei (the same pair that exchange allocates and frees with) along with the
        // host's communication and status entries.
        mascot_export_attach(&system);
        gicp_setup(memory_malloci, memory_freei, communication, status);
        // Each of alpha, beta and gamma gets its own folder with a copy of the test option library
        // and a document.xml that names it.
        for (const char* name : {"alpha", "beta", "gamma"}) {
            fs::create_directories(program.path(std::string("option\\") + name));
            fs::copy_file(TEST_OPTION_DLL, program.path(std::string("option\\") + name + "\\option.dll"));
            // Identities in mixed case: routing ignores case.
            std::string identity = std::string(1, static_cast<char>(std::toupper(name[0]))) + (name + 1);
            program.write(std::string("option\\") + name + "\\document.xml",
                          "<information><name>" + identity + "</name></information><configuration><identity>" +
                              identity + "</identity></configuration>");
        }
        // This document has no configuration or identity element; the first test expects the scan
        // to leave the folder out, which gives a count of 3.
        program.write("option\\noidentity\\document.xml", "<information><name>x</name></information>");
        // Each OPTION[n] holds folder,enabled: gamma first, alpha second, beta third and switched
        // off. The scan order and every broadcast below follow this order.
        program.write("config.ini", "[OPTION]\r\nOPTION[0]=gamma,1\r\nOPTION[1]=alpha,1\r\nOPTION[2]=beta,0\r\n");
    }
    ~gicp_host() {
        // The options are stopped before option_save_release writes their keys and releases them.
        // The test of adding and deleting options reads that written config.ini.
        control_option(option_stop_all, &system);
        control_option(option_save_release, &system);
        // Detached last, after the options are gone, so nothing is still attached to the system as
        // it is destroyed.
        mascot_export_attach(nullptr);
    }
    // Returns each newline-ended line of received.txt, the file the test options record into, then
    // empties the file so the next call sees only what arrived in between. A partial last line is
    // dropped when the file is emptied.
    std::vector<std::string> received() {
        std::vector<std::string> lines;
        std::string all = program.read("received.txt");
        // The loop moves past each '\n' it finds and stops when no further '\n' follows, so a last
        // line without one is never returned.
        for (std::size_t at = 0, end; (end = all.find('\n', at)) != std::string::npos; at = end + 1)
            lines.push_back(all.substr(at, end - at));
        program.write("received.txt", "");
        return lines;
    }
};

// Sends an envelope through the host's entry; returns the reply's text ("" when none).
std::string exchange(const char* follower, const char* witchcraft, const std::string& incantation,
                     int* result = nullptr, const char* master = GICP_PLACE_CHARACTER) {
    // With a null buffer and size 0, the call only measures: n is the envelope's length without
    // the terminator. For example, n = 300 leads to a 301-byte buffer for the second call.
    int n = gicp_format(nullptr, 0, master, follower, witchcraft, incantation.c_str());
    char* buffer = static_cast<char*>(memory_malloci(n + 1, "test", __FILE__, __LINE__));
    gicp_format(buffer, n + 1, master, follower, witchcraft, incantation.c_str());
    // communication takes both the buffer and the size by address, so the reply can come back in
    // another block. Whatever pointer is left in buffer afterwards is the one read and freed.
    int size = n + 1;
    int r = communication(&buffer, &size);
    if (result) *result = r;
    // A null buffer after the exchange yields "", which is also what a caller gets when there is
    // no reply.
    std::string text = buffer ? buffer : "";
    if (buffer) memory_freei(buffer, "test", __FILE__, __LINE__);
    return text;
}

// Narrows to incantation, then to result. Any missing element gives "", which differs from every
// result word the tests expect.
std::string result_of(const std::string& reply) {
    xml_range r;
    if (!xml_range_bind(&r, reply.c_str()) || !xml_range_narrow(&r, "<incantation>", "</incantation>") ||
        !xml_range_narrow(&r, "<result>", "</result>"))
        return {};
    // The range points into reply, so its text is copied out before reply goes away.
    return std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
}

}  // namespace

// Checks that the scan follows config.ini, that notices reach enabled options in that order, that
// a plug-in's NOTICE REQUEST is carried through the host, and that standby refuses it.
TEST(HostGicp, OptionsAreScannedOrderedAndNotifiedInOrder) {
    gicp_host host;
    ASSERT_EQ(control_option(option_scan, &host.system), 1);
    option_table& t = host.system.options;
    ASSERT_EQ(t.count, 3) << "a folder without an identity is not listed";
    EXPECT_STREQ(t.order[0]->folder, "gamma");
    EXPECT_STREQ(t.order[1]->folder, "alpha");
    EXPECT_STREQ(t.order[2]->folder, "beta");
    EXPECT_EQ(t.order[2]->enabled, 0);
    // A disabled option is listed but its library is never loaded, so the pointer stays null.
    EXPECT_EQ(t.order[2]->library, nullptr) << "a disabled option's library is not loaded";
    control_option(option_start_all, &host.system);
    // Clears whatever the options recorded while starting, so the counts below see only the
    // notices sent here.
    host.received();

    notice_send(&host.system, "TWEET", "");
    auto lines = host.received();
    // Two lines for three options, because beta is switched off.
    ASSERT_EQ(lines.size(), 2u);
    // rfind(text, 0) == 0 is a prefix test: the line must start with the expected text.
    EXPECT_EQ(lines[0].rfind("gamma <class>NOTICE</class><order>EXECUTION</order> TWEET from MASCOT", 0), 0u)
        << lines[0];
    EXPECT_EQ(lines[1].rfind("alpha ", 0), 0u) << "options in the user's order, the disabled one skipped";

    // A plug-in's notice request reaches every place, the requester included, as coming from it.
    std::string ask =
        "<?xml version=\"1.0\"?><gicp><master><place>OPTION</place><detail><name>Alpha</name></detail></master>"
        "<follower><place>MASCOT</place><detail></detail></follower>"
        "<witchcraft><class>NOTICE</class><order>REQUEST</order></witchcraft>"
        "<incantation><event><information>NOTICE</information><parameter>MESSAGE</parameter></event>"
        "<data><sender>alpha</sender><message>hi</message></data><userdata></userdata></incantation></gicp>";
    // The CHARACTER place asks option ALPHA to handle a PING whose data holds an ask envelope.
    // ALPHA is upper case while the identity is "Alpha". The test option passes that envelope back
    // to the host as a NOTICE REQUEST and records the answer. The outer exchange itself must
    // answer OK.
    EXPECT_EQ(
        result_of(exchange("<place>OPTION</place><detail><name>ALPHA</name></detail>",
                           "<class>NOTICE</class><order>EXECUTION</order>",
                           "<event><information>NOTICE</information><parameter>PING</parameter></event><data><ask>" +
                               ask + "</ask></data><userdata></userdata>")),
        "OK");
    // Four lines in order: alpha's own PING, then the MESSAGE broadcast to gamma and alpha with
    // sender place OPTION, then alpha's record of its ask. The broadcast lines come first because
    // the request is served inside the nested exchange.
    lines = host.received();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], "alpha <class>NOTICE</class><order>EXECUTION</order> PING from CHARACTER");
    EXPECT_EQ(lines[1], "gamma <class>NOTICE</class><order>EXECUTION</order> MESSAGE from OPTION");
    EXPECT_EQ(lines[2], "alpha <class>NOTICE</class><order>EXECUTION</order> MESSAGE from OPTION");
    EXPECT_EQ(lines[3], "alpha asked: OK");
    // Standby is set directly on the system; the next request is the same PING with the same ask.
    host.system.standby = 1;
    exchange("<place>OPTION</place><detail><name>alpha</name></detail>",
             "<class>NOTICE</class><order>EXECUTION</order>",
             "<event><information>NOTICE</information><parameter>PING</parameter></event><data><ask>" + ask +
                 "</ask></data>");
    // Only two lines this time, the PING to alpha and the refused ask; no MESSAGE broadcast
    // reaches anyone.
    lines = host.received();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "alpha asked: STANDBY") << "in standby a notice request is refused and nothing sent";
}

// Checks three routing failures (a disabled option, a CHARACTER place without an engine, and a
// NETWORK place), then the host's own FUNCTION, SYSTEM, MOTION and NOTICE classes sent to MASCOT,
// and finally that no counted buffer is left over.
TEST(HostGicp, RoutingAndTheHostsOwnClasses) {
    gicp_host host;
    control_option(option_scan, &host.system);
    control_option(option_start_all, &host.system);
    int result = -1;
    // beta is listed but switched off, so no target answers.
    EXPECT_EQ(result_of(exchange("<place>OPTION</place><detail><name>beta</name></detail>",
                                 "<class>TALK</class><order>EXECUTION</order>", "", &result)),
              "NOTEXIST")
        << "a disabled option";
    // This test opens no character, so the CHARACTER place has no engine.
    EXPECT_EQ(result_of(exchange(GICP_PLACE_CHARACTER, "<class>TALK</class><order>EXECUTION</order>", "")), "NOTEXIST")
        << "no engine";
    // A NETWORK place gets no answer. The result is 0, and the buffer handed back still holds the
    // request rather than a reply.
    std::string network = exchange("<place>NETWORK</place><detail><address>1.2.3.4:5</address></detail>",
                                   "<class>TALK</class><order>EXECUTION</order>", "", &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(network.find("<place>NETWORK</place>"), std::string::npos) << "the request stays in the buffer";

    // Each case gives the witchcraft and incantation sent to MASCOT, plus the exact text expected
    // inside the reply's incantation element.
    struct {
        const char* witchcraft;
        std::string incantation, expected;
    } cases[] = {
        {"<class>FUNCTION</class><order>GETFUNCTION</order>", "<type>ORDER</type>",
         "<result>OK</result><function><items><item no=\"1\">CONTROL</item></items></function>"},
        {"<class>FUNCTION</class><order>GETFUNCTION</order>", "<type>PARAM</type><order>CONTROL</order>",
         "<result>OK</result><function><order>CONTROL</order><items><item no=\"1\">EXIT</item><item "
         "no=\"2\">STANDBY</item>"
         "<item no=\"3\">WAKEUP</item></items></function>"},
        {"<class>FUNCTION</class><order>GETFUNCTION</order>", "<type>PARAM</type><order>TALK</order>",
         "<result>NOTSUPPORTED</result>"},
        {"<class>FUNCTION</class><order>EXECUTION</order>", "<order>control</order><param>standby</param>",
         "<result>OK</result>"},
        {"<class>FUNCTION</class><order>EXECUTION</order>", "<order>CONTROL</order><param>dance</param>",
         "<result>NOTSUPPORTED</result>"},
        {"<class>FUNCTION</class><order>EXECUTION</order>", "<order>CONTROL</order>", "<result>BADREQUEST</result>"},
        {"<class>SYSTEM</class><order>GETPARAM</order>", "<param>VOLUME</param>", "<result>NOTSUPPORTED</result>"},
        {"<class>SYSTEM</class><order>SETPARAM</order>", "<param>WINDOW-POSITION</param>",
         "<result>OK</result><userdata></userdata>"},
        {"<class>SYSTEM</class><order>SETTEXT</order>", "<data>hello</data>", "<result>OK</result>"},
        {"<class>SYSTEM</class><order>SETTEXT</order>", "", "<result>BADREQUEST</result>"},
        {"<class>MOTION</class><order>EXECUTION</order>", "<motion>wave</motion>", "<result>OK</result>"},
        {"<class>MOTION</class>\r\n<order>EXECUTION</order>", "<motion>wave</motion>", "<result>NOTSUPPORTED</result>"},
        {"<class>NOTICE</class><order>EXECUTION</order>", "<event></event>", "<result>NOTSUPPORTED</result>"},
    };
    // In these cases, "control" and "standby" in small letters still answer OK. A line break
    // between class and order turns the same MOTION request into NOTSUPPORTED.
    for (auto& c : cases) {
        std::string reply = exchange(GICP_PLACE_MASCOT, c.witchcraft, c.incantation);
        xml_range r;
        // The ASSERT stops at the first reply that carries no incantation, instead of comparing
        // garbage.
        ASSERT_TRUE(xml_range_bind(&r, reply.c_str()) && xml_range_narrow(&r, "<incantation>", "</incantation>"))
            << reply;
        EXPECT_EQ(std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r))), c.expected)
            << c.witchcraft << c.incantation;
    }
    // With a script marked as playing, the MOTION request that answered OK above now answers
    // CONFLICT.
    host.system.script_playing = 1;
    EXPECT_EQ(result_of(exchange(GICP_PLACE_MASCOT, "<class>MOTION</class><order>EXECUTION</order>",
                                 "<motion>wave</motion>")),
              "CONFLICT");
    // Zero here means that every block allocated through the pair during these exchanges, the
    // host's replies included, has been released by whoever held it last.
    EXPECT_EQ(memory_live_count(), 0u) << "every buffer released by its owner";
}

// Checks that gicp.log nests exchanges: a NOTICE REQUEST whose broadcast runs exchanges inside the
// outer one.
TEST(HostGicp, LogRecordsNestedExchanges) {
    gicp_host host;
    control_option(option_scan, &host.system);
    control_option(option_start_all, &host.system);
    // Logging is switched on in the system and started under the program folder before the
    // exchange, so the request and everything it causes are written.
    host.system.gicp_log = 1;
    ASSERT_EQ(gicp_log_start(host.system.program_folder), 1);
    // A notice request: the host broadcasts to gamma, alpha, CHARACTER and MASCOT inside the exchange.
    exchange(GICP_PLACE_MASCOT, "<class>NOTICE</class><order>REQUEST</order>",
             "<event><information>NOTICE</information><parameter>MESSAGE</parameter></event><data></data>");
    std::string log = host.program.read("gicp.log");
    std::string markers;
    // Every '#' is compared with both markers. "#BEGIN-----" is 11 characters and "#END-----" is
    // 9, so each compare matches only the whole marker.
    for (std::size_t at = 0; (at = log.find("#", at)) != std::string::npos; ++at) {
        if (log.compare(at, 11, "#BEGIN-----") == 0) markers += "B";
        if (log.compare(at, 9, "#END-----") == 0) markers += "E";
    }
    // Four END markers for four broadcast targets. The outer exchange contributes only its opening
    // BEGIN, which pairs visually with the first nested END.
    EXPECT_EQ(markers, "BEBEBEBE")
        << "the outer beginning, the first nested end, then whole nested exchanges; no outer end";
    // A prefix test: the log opens with the outer BEGIN line, and each fixed line ends in "\r\r\n"
    // followed by a '$' line.
    EXPECT_EQ(log.rfind("#BEGIN-----\r\r\n$", 0), 0u) << "fixed lines end in CR CR LF";
    EXPECT_NE(log.find("#PARTITION-----\r\r\n$TRUE\r\r\n"), std::string::npos);
}

// Checks that a call entering the host on a worker thread is carried to the window's thread and
// still returns its reply to the caller.
TEST(HostGicp, CallsFromAnotherThreadRunOnTheWindowsThread) {
    gicp_host host;
    WNDCLASSW wc{};
    // A lambda without captures converts to a window procedure. On mascot_message_carried_call, it
    // runs the carried call on this window's thread, using the system pointer kept in
    // GWLP_USERDATA.
    wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
        if (m == mascot_message_carried_call) {
            mascot_run_carried_call(reinterpret_cast<mascot_system*>(GetWindowLongPtrW(w, GWLP_USERDATA)), lp);
            return 0;
        }
        return DefWindowProcW(w, m, wp, lp);
    };
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"CarryTest";
    RegisterClassW(&wc);
    // The system's mascot_window is where carried calls are sent, so it and its user data are set
    // before the worker starts.
    host.system.mascot_window =
        CreateWindowExW(0, L"CarryTest", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(host.system.mascot_window, nullptr);
    SetWindowLongPtrW(host.system.mascot_window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&host.system));
    std::string reply;
    DWORD ui = GetCurrentThreadId();
    bool done = false;
    // The worker enters the host from a thread that is not the window's. The loop below dispatches
    // the messages that bring the call over to this thread.
    std::thread worker([&] {
        EXPECT_NE(GetCurrentThreadId(), ui);
        reply = exchange(GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>GETFUNCTION</order>", "<type>ORDER</type>");
        done = true;
    });
    // Pumps this thread's queue until the worker sets done, for at most 500 rounds of about 10 ms
    // (about 5 s).
    for (int i = 0; i < 500 && !done; ++i) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
    // Joined before reply is read, so the worker's write to it is finished.
    worker.join();
    EXPECT_NE(reply.find("<item no=\"1\">CONTROL</item>"), std::string::npos) << reply;
    // The window is destroyed and the field cleared so that gicp_host's teardown finds no window.
    DestroyWindow(host.system.mascot_window);
    host.system.mascot_window = nullptr;
    EXPECT_EQ(memory_live_count(), 0u);
}

// Walks TALK priorities: which priority may start or cut into a talk, what BREAK reports with and
// without a playing talk, and how standby refuses a talk.
TEST(HostTalk, PrioritiesCutInAndBreak) {
    gicp_host host;
    control_option(option_scan, &host.system);
    control_option(option_start_all, &host.system);
    host.received();
    // Sends a TALK EXECUTION to MASCOT whose script is "line " plus the priority, so a later BREAK
    // reply shows which talk was playing.
    auto talk = [](const char* priority, const char* userdata = "<event>e</event>") {
        return result_of(exchange(GICP_PLACE_MASCOT, "<class>TALK</class><order>EXECUTION</order>",
                                  std::string("<priority>") + priority + "</priority><script>line " + priority +
                                      "</script><userdata>" + userdata + "</userdata>"));
    };
    // Keeps only gamma's lines, with its six-character "gamma " prefix cut off. Every broadcast in
    // this test reaches gamma first, so gamma's lines alone show the START and FINISH notices.
    auto events = [&] {
        std::vector<std::string> out;
        for (const auto& line : host.received())
            if (line.rfind("gamma ", 0) == 0)
                out.push_back(line.substr(line.find("</witchcraft>") == std::string::npos ? 6 : 6));
        return out;
    };
    // Priority names are matched in capitals only, so "wife" is not a priority at all.
    EXPECT_EQ(talk("wife"), "BADREQUEST") << "small letters are no priority";
    // With nothing playing, DAUGHTER starts a talk, and gamma hears START.
    EXPECT_EQ(talk("DAUGHTER"), "OK");
    EXPECT_EQ(events(), (std::vector<std::string>{"<class>NOTICE</class><order>EXECUTION</order> START from MASCOT"}));
    // Neither DAUGHTER nor ME may cut into a playing DAUGHTER talk. WIFE may, and a WIFE talk then
    // refuses another WIFE.
    EXPECT_EQ(talk("DAUGHTER"), "CONFLICT");
    EXPECT_EQ(talk("ME"), "CONFLICT");
    EXPECT_EQ(talk("WIFE"), "OK");
    EXPECT_EQ(events(), (std::vector<std::string>{"<class>NOTICE</class><order>EXECUTION</order> FINISH from MASCOT",
                                                  "<class>NOTICE</class><order>EXECUTION</order> START from MASCOT"}))
        << "the cut-in ends the playing talk before the new one starts";
    EXPECT_EQ(talk("WIFE"), "CONFLICT");

    // A BREAK while the WIFE talk plays reports RUN, together with that talk's script and
    // userdata.
    std::string reply = exchange(GICP_PLACE_MASCOT, "<class>TALK</class><order>BREAK</order>", "<userdata></userdata>");
    EXPECT_NE(
        reply.find(
            "<result>OK</result><status>RUN</status><script>line WIFE</script><userdata><event>e</event></userdata>"),
        std::string::npos)
        << reply;
    // The second BREAK finds nothing playing and reports HALT.
    reply = exchange(GICP_PLACE_MASCOT, "<class>TALK</class><order>BREAK</order>", "<userdata></userdata>");
    EXPECT_NE(reply.find("<status>HALT</status>"), std::string::npos);
    host.system.standby = 1;
    EXPECT_EQ(talk("WIFE"), "STANDBY");
    host.system.standby = 0;
    // With nothing playing, even the ME priority is accepted.
    EXPECT_EQ(talk("ME"), "OK");
    // Ends the ME talk as completed, which clears script_playing; the live count then shows that
    // its buffers are gone.
    talk_finish(&host.system, talk_status_completion);
    EXPECT_EQ(host.system.script_playing, 0);
    EXPECT_EQ(memory_live_count(), 0u);
}

namespace {
// Collects every WM_USER + 4 that a script posts: wParam becomes the notification code and lParam
// is read as a C string, or "" when it is zero.
std::vector<std::pair<int, std::string>> notifications;
LRESULT CALLBACK record_notifications(HWND w, UINT m, WPARAM wp, LPARAM lp) {
    if (m == WM_USER + 4) {
        // The text is copied into a std::string at once; the pointer itself is not kept.
        notifications.emplace_back(static_cast<int>(wp), lp ? reinterpret_cast<const char*>(lp) : "");
        return 0;
    }
    return DefWindowProcW(w, m, wp, lp);
}
}  // namespace

// Drives a talk script tick by tick with no window of its own. Reveal ticks show the text and send
// notifications, hold ticks use up the wait, and fade ticks lower the fade level to 0 and finish.
TEST(HostTalk, ScriptRevealsHoldsAndFades) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = record_notifications;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"ScriptNotifications";
    RegisterClassW(&wc);
    HWND window =
        CreateWindowExW(0, L"ScriptNotifications", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, wc.hInstance, nullptr);
    notifications.clear();
    // The script mixes plain letters, multibyte UTF-8, a motion \m[wave], a line break \n, an
    // escaped backslash, a data sequence \d[x], an unknown \q and a wait \w[2]. Notifications go
    // to window as WM_USER + 4.
    mascot_talk_script* s = talk_script_create("a\\m[wave]\xE3\x81\x82\\n\\\\\\d[x]\\qb\\w[2]c\xF0\x9F\x98\x80",
                                               nullptr, window, WM_USER + 4);
    // Hold and fade ticks arriving before any reveal change nothing: the display stays empty and
    // the fade level stays at 255.
    talk_script_tick(tick_hold, s);  // a tick of another kind does nothing
    talk_script_tick(tick_fade, s);
    EXPECT_TRUE(s->display.empty());
    EXPECT_EQ(s->fade_level, 255);
    int ticks = 0;
    // Reveal ticks run until the state leaves talk_revealing; the cap of 100 bounds the loop.
    while (s->state == talk_revealing && ticks < 100) {
        talk_script_tick(tick_reveal, s);
        ++ticks;
    }
    // Sequences leave nothing visible of their own: the escaped backslash shows as one backslash,
    // \q shows as "q", and neither the motion, the data nor the wait adds text.
    EXPECT_EQ(s->display, L"a\u3042\n\\qbc\xD83D\xDE00")
        << "a four-byte character shows as its pair; an unknown sequence shows the letter";
    EXPECT_EQ(s->wait, 50) << "held for 50 hold ticks";
    bool motion = false, data = false;
    // The whole notification list is searched, so the order in which motion and data arrived does
    // not matter.
    for (auto& [code, text] : notifications) {
        motion = motion || (code == notify_motion && text == "wave");
        data = data || (code == notify_script_data && text == "x");
    }
    EXPECT_TRUE(motion);
    EXPECT_TRUE(data);
    // Fifty hold ticks use up the wait of 50 while the state remains holding.
    for (int i = 0; i < 50; ++i) talk_script_tick(tick_hold, s);
    EXPECT_EQ(s->state, talk_holding);
    talk_script_tick(tick_hold, s);
    EXPECT_EQ(s->state, talk_fading) << "fading on the 51st hold tick";
    int fades = 0;
    // Fade ticks run until the state leaves talk_fading. Exactly 26 are needed to go from 255 to
    // 0.
    while (s->state == talk_fading && fades < 100) {
        talk_script_tick(tick_fade, s);
        ++fades;
    }
    EXPECT_EQ(fades, 26);
    EXPECT_EQ(s->fade_level, 0);
    // The finish notification is the last one posted.
    EXPECT_EQ(notifications.back().first, notify_finished);
    talk_script_destroy(s);
    DestroyWindow(window);
    // Period values for a pace setting: reveal pace 2 gives 50, hold pace 1 gives 200, fade pace 9
    // gives 100.
    EXPECT_EQ(talk_reveal_period(2), 50);
    EXPECT_EQ(talk_hold_period(1), 200);
    EXPECT_EQ(talk_fade_period(9), 100);
}

// With a character running, checks that LIST gathers orders and parameters from every place and
// that REQUEST runs them. It then calls function_list_read directly on a numbering gap and on an
// over-long name.
TEST(HostFunction, ListsGatheredFromEveryPlaceAndRequestsExecuted) {
    gicp_host host;
    host.program.write_character("test");
    // The test character is written and named in the system, then opened and started; both steps
    // must return 1. Its engine is what supplies TALK.
    std::strcpy(host.system.character, "test");
    ASSERT_EQ(control_character(control_open, &host.system), 1);
    ASSERT_EQ(control_character(control_start, &host.system), 1);
    control_option(option_scan, &host.system);
    control_option(option_start_all, &host.system);
    host.received();
    // Returns the whole incantation text, or "" when it is missing. LIST replies put CRLF between
    // items, unlike the GETFUNCTION replies in the earlier test.
    auto incantation = [](const std::string& reply) {
        xml_range r;
        if (!xml_range_bind(&r, reply.c_str()) || !xml_range_narrow(&r, "<incantation>", "</incantation>"))
            return std::string();
        return std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
    };
    // LIST of orders lists the engine's TALK first, then the host's CONTROL.
    EXPECT_EQ(
        incantation(exchange(GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>LIST</order>", "<type>ORDER</type>")),
        "<result>OK</result>\r\n<function><items>\r\n<item no=\"1\">TALK</item>\r\n<item no=\"2\">CONTROL</item>\r\n"
        "</items></function>\r\n")
        << "the engine's TALK, then the host's CONTROL";
    // The order name comes back in the case it was sent ("control").
    EXPECT_EQ(incantation(exchange(GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>LIST</order>",
                                   "<type>PARAM</type><order>control</order>")),
              "<result>OK</result>\r\n<function><order>control</order><items>\r\n<item no=\"1\">EXIT</item>\r\n"
              "<item no=\"2\">STANDBY</item>\r\n<item no=\"3\">WAKEUP</item>\r\n</items></function>\r\n");
    // A PARAM list with no order is BADREQUEST. With an order no place offers, it is NOTSUPPORTED.
    EXPECT_EQ(
        result_of(exchange(GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>LIST</order>", "<type>PARAM</type>")),
        "BADREQUEST");
    EXPECT_EQ(result_of(exchange(GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>LIST</order>",
                                 "<type>PARAM</type><order>DANCE</order>")),
              "NOTSUPPORTED");
    // Cleared so the lines read after the REQUEST hold its EXIT notice.
    host.received();
    // The userdata "mine" sent with the REQUEST does not come back in CONTROL's reply.
    EXPECT_EQ(incantation(exchange(GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>REQUEST</order>",
                                   "<order>control</order><param>exit</param><userdata>mine</userdata>")),
              "<result>OK</result><userdata></userdata>")
        << "CONTROL's reply carries no userdata";
    auto lines = host.received();
    const std::string exit_notice = "gamma <class>NOTICE</class><order>EXECUTION</order> EXIT from MASCOT";
    // Searched among all lines, since the exit may bring other lines too.
    EXPECT_NE(std::find(lines.begin(), lines.end(), exit_notice), lines.end()) << "CONTROL EXIT sends the notice";
    EXPECT_EQ(result_of(exchange(GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>REQUEST</order>",
                                 "<order>CONTROL</order><param>dance</param>")),
              "NOTSUPPORTED");
    // TALK's parameter list is "*", so any text is accepted as its parameter.
    EXPECT_EQ(result_of(exchange(GICP_PLACE_MASCOT, "<class>FUNCTION</class><order>REQUEST</order>",
                                 "<order>TALK</order><param>anything at all</param>")),
              "OK")
        << "the engine offers *";
    // The character is stopped and closed, and any talk left by the TALK request is ended as a
    // break, before the host tears down.
    control_character(control_stop, &host.system);
    control_character(control_close, &host.system);
    talk_finish(&host.system, talk_status_break);

    // Items numbered 1, 2 and 4: reading stops at the missing 3, so only a and b are kept, yet the
    // call still returns 1.
    function_state list;
    EXPECT_EQ(function_list_read("<incantation><result>OK</result><function><items><item no=\"1\">a</item>"
                                 "<item no=\"2\">b</item><item no=\"4\">d</item></items></function></incantation>",
                                 list_order, place_option, "x", list),
              1);
    EXPECT_EQ(list.items.size(), 2u) << "items after a gap are not seen";
    // A single 256-character item name makes the read return 0.
    std::string long_name(256, 'n');
    // Cleared first so that nothing from the earlier read remains in list.
    function_list_clear(list);
    EXPECT_EQ(function_list_read(("<incantation><result>OK</result><function><items><item no=\"1\">" + long_name +
                                  "</item></items></function></incantation>")
                                     .c_str(),
                                 list_order, place_option, "x", list),
              0);
}

namespace {

// The real mascot window with its control window and input line, options
// started, in the test process; typing goes through the rich edit control.
struct console : gicp_host {
    // window is the mascot window, input is the console's input line, and pictures is the value
    // from picture_startup that is handed back to picture_shutdown.
    HWND window = nullptr;
    HWND input = nullptr;
    ULONG_PTR pictures = 0;
    // Order of set-up: the theme and the language font are set before any window exists, the
    // classes are registered, and the options are started. Then the mascot window is created with
    // &system as its creation parameter, and the console is placed, shown and reset so the orders
    // are gathered.
    console() {
        pictures = picture_startup();
        program.write_theme("good");
        system.instance = GetModuleHandleW(nullptr);
        system.language_font_size = 9;
        system.text_clear = 1;
        std::strcpy(system.language_font, "Tahoma");
        theme_load("good", &system);
        // Window classes stay registered for the life of the process, and several tests build a
        // console, so registration happens only once per process.
        static bool registered = false;
        if (!registered) {
            HBRUSH colour = GetSysColorBrush(COLOR_WINDOW);
            winapiu_register_class(system.instance, mascot_window_procedure, "NivoMascotSystem", colour);
            winapiu_register_class(system.instance, talk_window_procedure, "TalkWindowClass", colour);
            winapiu_register_class(system.instance, control_window_procedure, "ControlWindowClass", colour);
            winapiu_register_class(system.instance, list_window_procedure, "ListWindowClass", colour);
            registered = true;
        }
        control_option(option_scan, &system);
        control_option(option_start_all, &system);
        // A 64×64 layered tool popup at the origin. system.control_window is used right after
        // this, so creating the mascot window must also create the console.
        window = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW, L"NivoMascotSystem", L"", WS_POPUP, 0, 0, 64, 64,
                                 nullptr, nullptr, system.instance, &system);
        // The console goes to (100, 100), 400 wide, at the height control_window_height gives,
        // without changing its z-order or activating it.
        SetWindowPos(system.control_window, nullptr, 100, 100, 400, control_window_height(&system),
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Lets the console do what it does at the end of a drag, for its new place.
        SendMessageW(system.control_window, WM_EXITSIZEMOVE, 0, 0);
        ShowWindow(system.control_window, SW_SHOWNOACTIVATE);
        input = control_child_window(&system, control_child_input);
        // The reset command gathers orders from every place into system.function. The pump lets
        // that and the window set-up finish, and received() then drops the notices sent meanwhile.
        SendMessageW(window, WM_COMMAND, mascot_command_reset_function, 0);
        pump();
        received();
    }
    // gicp_host's destructor runs after this one, so the options are stopped only once the window
    // is gone.
    ~console() {
        if (window) DestroyWindow(window);
        picture_shutdown(pictures);
    }
    // Dispatches queued messages in rounds separated by 10 ms sleeps. Only the sleep time is
    // counted, so the default 150 means 15 rounds.
    static void pump(DWORD milliseconds = 150) {
        for (DWORD waited = 0; waited < milliseconds; waited += 10) {
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(10);
        }
    }
    // Replaces the whole line as if typed, then pumps so the line's change handling runs before
    // the test looks.
    void type(const std::string& text) {
        input_line_set_text(input, text);
        pump();
    }
    // Only WM_KEYDOWN is sent, straight to the input line, with no WM_CHAR; the line's handling
    // sees the key code.
    void key(WPARAM code) {
        SendMessageW(input, WM_KEYDOWN, code, 0);
        pump();
    }
    // Replaces the gathered state with a chosen order (none when order is empty) and its
    // candidates, all from option "Gamma", so a test decides what is offered. matches gets one
    // zero per item.
    void offer(const std::string& order, std::vector<std::string> params) {
        function_state& state = *system.function;
        state.selected = order.empty() ? function_entry{} : function_entry{place_option, order, "Gamma"};
        function_list_clear(state);
        for (const auto& name : params) state.items.push_back({place_option, name, "Gamma"});
        state.matches.assign(state.items.size(), 0);
    }
    // The candidate list window's list view is its child 4105; its item count is the number of
    // rows offered.
    bool list_shown() const { return IsWindowVisible(candidate_list_window(&system)) != 0; }
    int list_rows() const {
        return static_cast<int>(SendMessageW(GetDlgItem(candidate_list_window(&system), 4105), LVM_GETITEMCOUNT, 0, 0));
    }
    // received() empties the file, so heard consumes everything received so far; asking again for
    // the same line returns false.
    bool heard(const std::string& line) {
        auto lines = received();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

// The child's rectangle in the console's client coordinates. MapWindowPoints with a count of 2
// converts both corners of the RECT.
RECT child_in_client(HWND control, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(control, id), &r);
    MapWindowPoints(nullptr, control, reinterpret_cast<POINT*>(&r), 2);
    return r;
}

}  // namespace

// Walks the console's input rules: letters filter candidates without taking any away, F-keys take
// a row, Enter on a whole name picks an order or runs a parameter, and TEXTCLEAR decides whether
// the order stays.
TEST(HostConsole, TypingOffersCandidatesAndTakesNothingAway) {
    console c;
    ASSERT_NE(c.input, nullptr);
    // The reset done by the console's constructor filled items, and the host's CONTROL comes last.
    ASSERT_FALSE(c.system.function->items.empty()) << "a reset gathers the orders (the host's CONTROL at least)";
    EXPECT_EQ(c.system.function->items.back().name, "CONTROL");

    c.offer("", {"SING", "SLEEP", "STOP"});
    // "s" matches SING, SLEEP and STOP, so three rows are shown.
    c.type("s");
    EXPECT_TRUE(c.list_shown());
    EXPECT_EQ(c.list_rows(), 3);
    c.type("si");
    EXPECT_EQ(c.list_rows(), 1) << "one match is offered";
    EXPECT_EQ(c.system.function->selected.name, "") << "and not taken";
    EXPECT_EQ(input_line_text(c.input), "si") << "the typed letters stay";
    // F1 takes the first row offered.
    c.key(VK_F1);
    EXPECT_EQ(c.system.function->selected.name, "SING") << "F1 takes the offered order";
    EXPECT_EQ(input_line_text(c.input), "");
    EXPECT_FALSE(c.list_shown()) << "SING has no parameters to offer";

    c.offer("", {"SING", "SLEEP", "STOP"});
    // The whole name typed in a different case still picks SLEEP on Enter.
    c.type("Sleep");
    c.key(VK_RETURN);
    EXPECT_EQ(c.system.function->selected.name, "SLEEP") << "Enter on an order's whole name picks it";
    EXPECT_EQ(input_line_text(c.input), "");

    // With TEXTCLEAR off, the order stays selected after it runs.
    c.system.text_clear = 0;
    c.offer("PLAY", {"dance", "dash"});
    // "?" asks for the selected order's parameters.
    c.type("?");
    EXPECT_EQ(c.list_rows(), 2);
    c.type("da");
    EXPECT_EQ(c.list_rows(), 2) << "two parameters still match";
    c.received();
    c.type("dan");
    EXPECT_EQ(c.list_rows(), 1);
    EXPECT_TRUE(c.received().empty()) << "a single matching parameter is offered, not run";
    EXPECT_EQ(input_line_text(c.input), "dan");
    // The upper-case whole name is entered; the order runs with the parameter spelled as offered,
    // "dance".
    c.type("DANCE");
    c.key(VK_RETURN);
    // The parameter field of the received line is empty, hence the two spaces, followed by the
    // order and parameter the test option reports.
    EXPECT_TRUE(c.heard("gamma <class>FUNCTION</class><order>EXECUTION</order>  from MASCOT order=PLAY param=dance"))
        << "Enter on a parameter's whole name runs the order with it";
    EXPECT_EQ(c.system.function->selected.name, "PLAY") << "without TEXTCLEAR the order stays for another parameter";
    EXPECT_EQ(input_line_text(c.input), "");
    // "da" offers dance and dash again; F2 runs the second of them.
    c.type("da");
    c.key(VK_F2);
    EXPECT_TRUE(c.heard("gamma <class>FUNCTION</class><order>EXECUTION</order>  from MASCOT order=PLAY param=dash"))
        << "F2 takes the second offered parameter";
    c.offer("PLAY", {"dance"});
    c.type("?");
    EXPECT_EQ(c.list_rows(), 1) << "\"?\" lists even a single parameter without running it";
    EXPECT_TRUE(c.received().empty());

    // With TEXTCLEAR back on, running an order resets the line and gathers the orders again.
    c.system.text_clear = 1;
    // A "*" parameter accepts any text as it stands.
    c.offer("SAY", {"*"});
    c.type("good morning");
    EXPECT_FALSE(c.list_shown()) << "free text never shows a list";
    c.key(VK_RETURN);
    EXPECT_TRUE(
        c.heard("gamma <class>FUNCTION</class><order>EXECUTION</order>  from MASCOT order=SAY param=good morning"));
    EXPECT_EQ(c.system.function->selected.name, "") << "TEXTCLEAR resets the line after running";
    EXPECT_EQ(c.system.function->items.back().name, "CONTROL") << "and gathers the orders again";

    // SING is selected with a parameter on offer; the line is left empty and then Backspace is
    // pressed.
    c.offer("SING", {"loud"});
    c.type("");
    c.key(VK_BACK);
    EXPECT_EQ(c.system.function->selected.name, "") << "Backspace in an empty line deselects the order";
}

// Words that name no order are sent to every place as a NOTSUPPORTED notice. SYSTEM SETTEXT acts
// like typing and entering them, but only while the console is visible.
TEST(HostConsole, FreeWordsGoToTheCharacterAsNotSupported) {
    console c;
    // The words contain '<', '>' and '&', which must arrive escaped.
    c.type("hello <you> & me");
    EXPECT_FALSE(c.list_shown());
    c.key(VK_RETURN);
    EXPECT_TRUE(
        c.heard("gamma <class>NOTICE</class><order>EXECUTION</order> NOTSUPPORTED from MASCOT "
                "word=hello &lt;you&gt; &amp; me"))
        << "the words travel escaped inside the word element";
    EXPECT_EQ(input_line_text(c.input), "") << "the line is reset after sending";

    // SYSTEM SETTEXT: as if typed and entered, only while the console is shown.
    EXPECT_EQ(result_of(exchange(GICP_PLACE_MASCOT, "<class>SYSTEM</class><order>SETTEXT</order>",
                                 "<data>good night</data>")),
              "OK");
    // The SETTEXT is carried out through messages, so the queue is pumped before checking.
    c.pump();
    EXPECT_TRUE(
        c.heard("gamma <class>NOTICE</class><order>EXECUTION</order> NOTSUPPORTED from MASCOT word=good night"));
    // With the console hidden, SETTEXT still answers OK, but nothing is sent and the line stays
    // empty.
    ShowWindow(c.system.control_window, SW_HIDE);
    EXPECT_EQ(
        result_of(exchange(GICP_PLACE_MASCOT, "<class>SYSTEM</class><order>SETTEXT</order>", "<data>unseen</data>")),
        "OK");
    c.pump();
    EXPECT_TRUE(c.received().empty()) << "a hidden console sends nothing";
    EXPECT_EQ(input_line_text(c.input), "");
}

// With a character whose word list answers, each typed line that names no order travels whole as
// TALK's parameter to the engine, while every other place hears it as NOTSUPPORTED.
TEST(HostConsole, ALineThatNamesNoOrderIsTalkToTheCharacter) {
    console c;
    c.program.write_character("test");
    // The word list holds a key word and its answer on each line. The "good morning" case below
    // shows that the '#' line answers input that matches no key word.
    c.program.write("character\\test\\intelligence.txt", "hello Hi!\r\nthank Anytime!\r\n#Hmm?\r\n");
    std::strcpy(c.system.character, "test");
    // Once the character runs, a new reset gathers its engine's TALK as well.
    ASSERT_EQ(control_character(control_open, &c.system), 1);
    ASSERT_EQ(control_character(control_start, &c.system), 1);
    SendMessageW(c.window, WM_COMMAND, mascot_command_reset_function, 0);
    c.pump();
    ASSERT_EQ(c.system.function->items.size(), 2u);
    ASSERT_EQ(c.system.function->items[0].name, "TALK") << "the engine's TALK, then the host's CONTROL";
    // Logging is turned on so the engine's request and reply can be read from gicp.log.
    c.system.gicp_log = 1;
    ASSERT_TRUE(gicp_log_start(c.program.folder.c_str()));
    // Each case pairs a typed line with the script answered: "thank you" matches "thank", "hello
    // there" matches "hello", and "good morning" falls to the '#' line. Every answer is given a
    // leading "\m[talk]".
    const struct {
        const char* typed;
        const char* answer;
    } cases[] = {
        {"thank you", "\\m[talk]Anytime!"}, {"hello there", "\\m[talk]Hi!"}, {"good morning", "\\m[talk]Hmm?"}};
    for (const auto& t : cases) {
        // The log and the received lines are cleared for each case, so each case counts only its
        // own.
        c.program.write("gicp.log", "");
        c.received();
        std::string typed;
        // The line grows one letter at a time. No letter is consumed and no order is selected,
        // even while the letters so far could start an order's name.
        for (const char* letter = t.typed; *letter; ++letter) {
            typed += *letter;
            c.type(typed);
            EXPECT_EQ(input_line_text(c.input), typed) << "no letter is taken away";
            EXPECT_EQ(c.system.function->selected.name, "");
        }
        EXPECT_FALSE(c.list_shown()) << t.typed << ": no order begins so";
        // A lone "t" shows TALK in the list; the whole line is then typed back and entered.
        c.type("t");
        EXPECT_TRUE(c.list_shown()) << "\"t\" offers TALK";
        c.type(t.typed);
        c.key(VK_RETURN);
        std::string log = c.program.read("gicp.log");
        std::string whole = std::string("<order>TALK</order><param>") + t.typed + "</param>";
        EXPECT_NE(log.find(whole), std::string::npos) << t.typed << " reaches the engine whole:\n" << log;
        EXPECT_NE(log.find(std::string("<script>") + t.answer + "</script>"), std::string::npos)
            << t.typed << " gets the word list's answer:\n" << log;
        EXPECT_EQ(log.find("Sorry"), std::string::npos);
        // Counts the NOTSUPPORTED notices written to the log for this line.
        std::size_t notices = 0;
        for (std::size_t at = 0; (at = log.find("<parameter>NOTSUPPORTED</parameter>", at)) != std::string::npos; ++at)
            ++notices;
        EXPECT_EQ(notices, 3u) << "gamma, alpha and the host hear the word; the engine answers it as talk only";
        EXPECT_TRUE(c.heard(std::string("gamma <class>NOTICE</class><order>EXECUTION</order> NOTSUPPORTED from "
                                        "MASCOT word=") +
                            t.typed));
        EXPECT_EQ(input_line_text(c.input), "");
        // The answered talk is ended so no talk is left playing when the next case starts.
        talk_finish(&c.system, talk_status_break);
    }
    // "talk" is TALK's whole name, so Enter selects the order rather than sending the word as
    // talk.
    c.type("talk");
    c.key(VK_RETURN);
    EXPECT_EQ(c.system.function->selected.name, "TALK") << "a line that is an order's whole name picks the order";
    // With TALK selected, the next line is sent as its parameter directly.
    c.type("nice to meet you");
    c.program.write("gicp.log", "");
    c.key(VK_RETURN);
    EXPECT_NE(c.program.read("gicp.log").find("<order>TALK</order><param>nice to meet you</param>"), std::string::npos);
    talk_finish(&c.system, talk_status_break);
    // Logging is turned off and the character stopped and closed before the console tears down.
    c.system.gicp_log = 0;
    control_character(control_stop, &c.system);
    control_character(control_close, &c.system);
}

// Checks that twelve matches open a ten-row scrolling list hung under the input line with room for
// a scroll bar, that an F-key takes a row, and that Escape closes the list.
TEST(HostConsole, TwelveMatchesScrollAndFKeysTakeARow) {
    console c;
    std::vector<std::string> names;
    // Names ITEM01 to ITEM12, zero-padded to two digits.
    for (int n = 1; n <= 12; ++n) names.push_back("ITEM" + std::string(n < 10 ? "0" : "") + std::to_string(n));
    c.offer("", names);
    c.type("i");
    ASSERT_TRUE(c.list_shown());
    EXPECT_EQ(c.list_rows(), 12);
    RECT list, input;
    GetWindowRect(candidate_list_window(&c.system), &list);
    GetWindowRect(c.input, &input);
    // Row height in pixels is the font's point size times the window's DPI factor times 96/72,
    // rounded. At factor 1.0 with 9 points: 9 × 96 / 72 = 12, so the list is 10 × 12 + 42 = 162
    // pixels high.
    int h = static_cast<int>(c.system.language_font_size * dpi_factor_of_window(nullptr) * 96 / 72 + 0.5);
    EXPECT_EQ(list.bottom - list.top, 10 * h + 42) << "ten rows high";
    EXPECT_EQ(list.right - list.left, input.right - input.left + 20) << "room for the scroll bar";
    EXPECT_EQ(list.left, input.left);
    EXPECT_EQ(list.top, input.bottom) << "hangs under the input line";
    // F2 takes the second row, ITEM02, which picks it and closes the list.
    c.key(VK_F2);
    EXPECT_EQ(c.system.function->selected.name, "ITEM02") << "F2 takes the second row, which singles it out";
    EXPECT_FALSE(c.list_shown());
    c.offer("", names);
    c.type("i");
    c.key(VK_ESCAPE);
    EXPECT_FALSE(c.list_shown()) << "Escape closes the list";
}

namespace {

// True when window a lies above window b in the z-order.
bool above(HWND a, HWND b) {
    // Walks top-level windows from the top of the z-order downward; whichever of a and b comes
    // first is the higher. If neither is found, the result is false.
    for (HWND w = GetTopWindow(nullptr); w; w = GetWindow(w, GW_HWNDNEXT)) {
        if (w == a) return true;
        if (w == b) return false;
    }
    return false;
}

// State shared between the test and its timer callback: the console, the failures found, how many
// overlaps were compared, and the two visibility results.
struct front_run {
    console* c;
    std::vector<std::string> under;  // what came above the open dialog
    int checks = 0;
    bool console_stepped_aside = false, console_came_back = false;
};
// The timer procedure receives no user pointer, so it reaches the running test's state through
// this global, which is set only while settings_open runs.
front_run* in_front = nullptr;

// Runs inside the settings dialog's modal loop. It puts the console, the talk window and the
// character through moves that can reorder windows, checks after each move that only the dialog
// lies on top where they overlap, then ends the dialog so settings_open returns.
void CALLBACK raise_everything_and_close(HWND, UINT, UINT_PTR timer, DWORD) {
    // Killed first so the callback runs only once.
    KillTimer(nullptr, timer);
    console& c = *in_front->c;
    HWND dialog = c.system.settings_window;
    if (!dialog) return;
    // A modal dialog shows itself once its loop first goes idle.
    ShowWindow(dialog, SW_SHOWNORMAL);
    // check pumps for 200 ms first so every reaction has happened. It then compares each of our
    // windows that is visible and overlaps the dialog, counting one check for each.
    auto check = [&](const char* after) {
        console::pump(200);
        RECT d, r, common;
        GetWindowRect(dialog, &d);
        for (HWND ours : {c.system.control_window, c.system.talk_window, c.window}) {
            GetWindowRect(ours, &r);
            // Hidden windows and windows that do not overlap the dialog are neither compared nor
            // counted.
            if (!IsWindowVisible(ours) || !IntersectRect(&common, &r, &d)) continue;
            ++in_front->checks;
            char name[64] = {};
            GetClassNameA(ours, name, sizeof name);
            // A window manager stacks the console and the talk window above
            // any dialog: over it, they step aside.  The character stays, below it.
            if (ours != c.window) in_front->under.push_back(std::string(name) + " covers the dialog after " + after);
            else if (!above(dialog, ours)) in_front->under.push_back(std::string(name) + " after " + after);
        }
    };
    check("opening");
    // The console hidden and shown again, as the menu does.
    SendMessageW(c.window, WM_COMMAND, mascot_command_control_window, 0);
    console::pump(100);
    SendMessageW(c.window, WM_COMMAND, mascot_command_control_window, 0);
    check("the console was shown");
    // A line arrives: the talk window comes up in front of the character.
    exchange(GICP_PLACE_MASCOT, "<class>TALK</class><order>EXECUTION</order>",
             "<priority>WIFE</priority><script>Hello!</script><userdata></userdata>");
    check("a line arrived");
    // The character puts herself back on top (any change of her z-order).
    SetWindowPos(c.window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    check("the character went back on top");
    // The console dragged onto the dialog steps aside; the dialog dragged
    // off it brings it back.
    RECT d;
    GetWindowRect(dialog, &d);
    // The console's top-left is put 20 pixels inside the dialog, and WM_EXITSIZEMOVE then makes it
    // react as at the end of a drag.
    SetWindowPos(c.system.control_window, nullptr, d.left + 20, d.top + 20, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(c.system.control_window, WM_EXITSIZEMOVE, 0, 0);
    check("the console was moved onto it");
    in_front->console_stepped_aside = !IsWindowVisible(c.system.control_window);
    // The dialog is moved 200 pixels down, off the console.
    SetWindowPos(dialog, nullptr, d.left, d.top + 200, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    check("the dialog was moved off the console");
    in_front->console_came_back = IsWindowVisible(c.system.control_window) != 0;
    // The dialog returns to its first place, over the console again.
    SetWindowPos(dialog, nullptr, d.left, d.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    check("the dialog was moved onto the console");
    // The talk is ended and the dialog closed with IDOK, which lets settings_open return.
    talk_finish(&c.system, talk_status_break);
    EndDialog(dialog, IDOK);
}

}  // namespace

// Opens the settings dialog while the character, the console and the talk window are all topmost.
// Inside the dialog's loop, a timer checks that none of them covers the dialog, and that the
// console steps aside and returns as the two are moved over each other.
TEST(HostConsole, AnOpenSettingsDialogStaysAboveTheProgramsTopmostWindows) {
    console c;
    language_load("english.xml", &c.system);
    // Topmost and the talk window are both switched on, and the console is marked as shown.
    c.system.topmost = c.system.talk_window_on = 1;
    c.system.control_window_shown = 1;
    c.system.sheet_x = -1;
    ShowWindow(c.window, SW_SHOWNOACTIVATE);
    // The character is made topmost without moving, sizing or activating it.
    SetWindowPos(c.window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_TRUE(IsWindowVisible(c.system.control_window));
    // The character as tall as the screen, across its middle, where the dialog opens.
    SetWindowPos(c.window, nullptr, 300, 0, 600, GetSystemMetrics(SM_CYSCREEN), SWP_NOZORDER | SWP_NOACTIVATE);
    front_run run{&c};
    in_front = &run;
    // A 300 ms thread timer with no window; it fires from the dialog's modal loop inside
    // settings_open.
    SetTimer(nullptr, 0, 300, raise_everything_and_close);
    // settings_open returns only after the timer callback has closed the dialog.
    ASSERT_EQ(settings_open(c.window, 1, &c.system), 1);
    // Cleared so no pointer to this test's state remains.
    in_front = nullptr;
    // The character overlaps the dialog at each of the seven check points, so at least seven
    // comparisons were made.
    EXPECT_GE(run.checks, 7) << "the character (and what else lay over the dialog) was compared each time";
    std::string under;
    for (const std::string& u : run.under) under += u + "\n";
    EXPECT_TRUE(run.under.empty()) << "above the dialog:\n" << under;
    EXPECT_TRUE(run.console_stepped_aside) << "the console over the dialog is hidden";
    EXPECT_TRUE(run.console_came_back) << "and shown again when the dialog leaves it";
    EXPECT_EQ(c.system.settings_window, nullptr);
    EXPECT_TRUE(IsWindowVisible(c.system.control_window)) << "the closed dialog gives the console back";
}

// Checks that the console's height, its child layout and its drag zones follow the theme's
// measures and the window's DPI factor.
TEST(HostConsole, LayoutFollowsTheTheme) {
    console c;
    // With scale 1.5 at 96 DPI every theme measure is divided by 1.5, cut to an integer.
    c.system.theme.menu.top = 4;
    c.system.theme.ok.top = 8;
    EXPECT_EQ(control_window_height(&c.system), 18) << "(8 + 5 + 7 + 8) / 1.5, from the taller OK column";
    // The layout is redone after the theme change, so the child positions reflect the new
    // measures.
    control_window_layout(c.system.control_window);
    RECT prompt = child_in_client(c.system.control_window, control_child_prompt);
    RECT ok = child_in_client(c.system.control_window, control_child_ok);
    EXPECT_EQ(prompt.top, ok.top) << "the middle row takes the lower image's top";
    EXPECT_EQ(prompt.top, 3 + 5);
    EXPECT_EQ(prompt.bottom - prompt.top, 5);
    RECT client;
    GetClientRect(c.system.control_window, &client);
    EXPECT_EQ(ok.right, client.right - 4) << "right margin: client.right / 1.5";
    RECT line = child_in_client(c.system.control_window, control_child_input);
    EXPECT_GT(line.left, prompt.right);
    EXPECT_EQ(line.right, ok.left) << "the input line reaches the OK button (ok.left is 0)";

    // Dragging: the edges size the width, everything else moves the window.
    RECT r;
    GetWindowRect(c.system.control_window, &r);
    // Hit-tests screen x at the window's vertical middle.
    auto hit = [&](int x) {
        return SendMessageW(c.system.control_window, WM_NCHITTEST, 0, MAKELPARAM(x, (r.top + r.bottom) / 2));
    };
    // Two pixels inside either edge sizes the window, while its middle drags it.
    EXPECT_EQ(hit(r.left + 2), HTLEFT);
    EXPECT_EQ(hit(r.right - 2), HTRIGHT);
    EXPECT_EQ(hit((r.left + r.right) / 2), HTCAPTION);
    MINMAXINFO info{};
    // The minimum tracking width is 200 scaled by the window's DPI factor and truncated.
    SendMessageW(c.system.control_window, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, static_cast<LONG>(200 * dpi_factor_of_window(c.system.control_window)));
}

// Checks options changed while running: an option added, one switched off, a new order, and one
// deleted, each seen through who hears a PING. It ends with the option keys written to config.ini.
TEST(HostGicp, OptionsAddedSwitchedReorderedAndDeleted) {
    gicp_host host;
    control_option(option_scan, &host.system);
    control_option(option_start_all, &host.system);
    // The delta folder is made after the scan, so the host learns of it only when it is added.
    fs::create_directories(host.program.path("option\\delta"));
    fs::copy_file(TEST_OPTION_DLL, host.program.path("option\\delta\\option.dll"));
    host.program.write(
        "option\\delta\\document.xml",
        "<information><name>Delta</name></information><configuration><identity>Delta</identity></configuration>");
    // Drops older lines, broadcasts PING, and returns in arrival order the names (text before the
    // first space) of the options that heard it.
    auto pinged = [&] {
        host.received();
        notice_send(&host.system, "PING", "");
        std::vector<std::string> who;
        for (const auto& line : host.received())
            if (line.find(" PING from MASCOT") != std::string::npos) who.push_back(line.substr(0, line.find(' ')));
        return who;
    };
    // Add returns 1; delta is loaded, started and placed last.
    ASSERT_EQ(control_option_edit(option_add, "delta", &host.system), 1);
    EXPECT_EQ(pinged(), (std::vector<std::string>{"gamma", "alpha", "delta"})) << "a new option comes last, started";
    // order[0] is gamma, first in config.ini.
    ASSERT_EQ(control_option_switch(option_disable, host.system.options.order[0], &host.system), 1);
    EXPECT_EQ(pinged(), (std::vector<std::string>{"alpha", "delta"})) << "a switched-off option hears nothing";
    // The new order is delta, alpha, gamma, beta; with gamma and beta both off, only delta and
    // alpha hear.
    control_option_reorder({"delta", "alpha", "gamma", "beta"}, &host.system);
    EXPECT_EQ(pinged(), (std::vector<std::string>{"delta", "alpha"}));
    // Deleting alpha removes its folder; a second delete finds nothing and returns 0.
    ASSERT_EQ(control_option_edit(option_delete, "alpha", &host.system), 1);
    EXPECT_FALSE(host.program.exists("option\\alpha")) << "deleting removes the folder";
    EXPECT_EQ(pinged(), (std::vector<std::string>{"delta"}));
    EXPECT_EQ(control_option_edit(option_delete, "alpha", &host.system), 0) << "no such option any more";
    control_option(option_save_release, &host.system);
    std::string ini = host.program.read("config.ini");
    // The three remaining options in their new order with their switch states, numbered from 0
    // with no gap.
    EXPECT_NE(ini.find("OPTION[0]=delta,1\r\nOPTION[1]=gamma,0\r\nOPTION[2]=beta,0\r\n"), std::string::npos) << ini;
    EXPECT_EQ(ini.find("OPTION[3]"), std::string::npos) << "no key is left naming the deleted option";
}

// Checks that the delete-file command asks for confirmation first: Cancel keeps the file and OK
// deletes it.
TEST(HostConsole, DeletingAFileAsksFirst) {
    console c;
    // Writes the file, hands its full path in a NIVO_MALLOC buffer along with the delete command,
    // and reports whether the file still exists afterwards.
    auto delete_asked = [&](const std::string& name, int answer) {
        c.program.write(name, "data");
        std::string path = c.program.path(name);
        // The buffer is not freed here; it goes to the window along with the command.
        char* owned = static_cast<char*>(NIVO_MALLOC("test", path.size() + 1));
        std::memcpy(owned, path.c_str(), path.size() + 1);
        // The confirmation is modal on this thread: another thread answers it.
        std::thread answerer([answer] {
            for (int i = 0; i < 100; ++i) {
                if (HWND box = FindWindowA("#32770", "Nivo Mascot")) {
                    PostMessageW(box, WM_COMMAND, answer, 0);
                    return;
                }
                Sleep(50);
            }
        });
        // Returns only after the box has been answered and the command has finished.
        SendMessageW(c.window, WM_COMMAND, mascot_command_delete_file, reinterpret_cast<LPARAM>(owned));
        answerer.join();
        return c.program.exists(name);
    };
    EXPECT_TRUE(delete_asked("keep.txt", IDCANCEL)) << "Cancel keeps the file";
    EXPECT_FALSE(delete_asked("gone.txt", IDOK)) << "OK deletes it";
}

namespace {

// What the shell hands a window when a file is dropped on it, in its wide form.
HDROP dropped_file(const std::wstring& path) {
    // The header comes first, then the path's wide characters, then two wide zeros: one ends the
    // name and one ends the list. GHND zero-fills the block, so only the name is copied. For
    // example, a 10-character path takes sizeof(DROPFILES) + 12 × 2 bytes.
    std::size_t bytes = sizeof(DROPFILES) + (path.size() + 2) * sizeof(wchar_t);
    HGLOBAL memory = GlobalAlloc(GHND, bytes);
    auto* drop = static_cast<DROPFILES*>(GlobalLock(memory));
    // pFiles is the offset from the header's start to the first name.
    drop->pFiles = sizeof(DROPFILES);
    drop->fWide = TRUE;
    std::memcpy(reinterpret_cast<char*>(drop) + sizeof(DROPFILES), path.c_str(), path.size() * sizeof(wchar_t));
    GlobalUnlock(memory);
    // The HGLOBAL serves as the HDROP; this function does not free it.
    return static_cast<HDROP>(memory);
}

}  // namespace

// Checks that a dropped file name with characters outside the system's ANSI code page reaches
// gicp.log whole, in UTF-8.
TEST(HostDrop, AJapaneseFileNameArrivesWholeOnAWesternSystem) {
    // The case needs code page 1252; the name's characters lie outside it.
    EXPECT_EQ(GetACP(), 1252u) << "the case is a name outside the system's code page";
    gicp_host host;
    host.system.gicp_log = 1;
    ASSERT_TRUE(gicp_log_start(host.program.folder.c_str()));
    mascot_drop_files(&host.system, dropped_file(L"C:\\files\\\u65E5\u672C\u8A9E\u306E\u30E1\u30E2.txt"));
    std::string log = host.program.read("gicp.log");
    // The path must appear in the log in UTF-8, which shows that nothing was lost on the way
    // through the ANSI code page.
    EXPECT_NE(
        log.find(
            "<path>C:\\files\\\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\xE3\x81\xAE\xE3\x83\xA1\xE3\x83\xA2.txt</path>"),
        std::string::npos)
        << log;
}

namespace {

// WM_DPICHANGED as Windows sends it: the new DPI and the suggested rectangle.
void dpi_changes(HWND window, int dpi, RECT suggested) {
    // wParam carries the new DPI in both words (X and Y). lParam points to the suggested
    // rectangle, a local copy that lives through the synchronous SendMessageW.
    SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
}

// Returns yHeight of the input line's default character format, in twips.
LONG input_text_height(HWND input) {
    // cbSize must be set before EM_GETCHARFORMAT fills the structure.
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    SendMessageA(input, EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&format));
    return format.yHeight;
}

// Measures one owner-drawn menu item through menu_item_measure, as WM_MEASUREITEM would. Its width
// grows with the menu font.
UINT menu_text_width(mascot_system* s) {
    char text[] = "Settings of the character";
    menu_item item{1, mascot_command_settings, text};
    MEASUREITEMSTRUCT measure{};
    measure.CtlType = ODT_MENU;
    measure.itemData = reinterpret_cast<ULONG_PTR>(&item);
    menu_item_measure(&measure, s);
    return measure.itemWidth;
}

// The child's window rectangle, converted to its parent's client coordinates.
RECT child_rect(HWND child) {
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// lfHeight may be negative (character height) or positive (cell height), so its absolute value is
// returned.
LONG font_height(HWND control) {
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
    return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
}

// The status window's sizes that follow its DPI (it runs on its own thread;
// these messages are carried over to it).
struct status_sizes {
    // window is in screen coordinates, list is in the status window's client coordinates, and row
    // is the height of the first row.
    RECT window, list;
    LONG row;
};

// Takes the first child that holds items as the list. If there is none, only window is filled and
// row stays 0.
status_sizes status_sizes_of(HWND status) {
    status_sizes sizes{};
    GetWindowRect(status, &sizes.window);
    HWND list = GetWindow(status, GW_CHILD);
    while (list && SendMessageW(list, LVM_GETITEMCOUNT, 0, 0) == 0) list = GetWindow(list, GW_HWNDNEXT);
    if (!list) return sizes;
    sizes.list = child_rect(list);
    // LVM_GETITEMRECT reads the wanted portion from the left field, so LVIR_BOUNDS goes there to
    // ask for the whole row.
    RECT row{LVIR_BOUNDS, 0, 0, 0};
    SendMessageW(list, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&row));
    sizes.row = row.bottom - row.top;
    return sizes;
}

// The settings dialog's sizes that follow its DPI: the dialog, its page tree,
// the first check box of a page, with their fonts.
struct sheet_sizes {
    // dialog is in screen coordinates; tree and box are in their parents' client coordinates. The
    // record also holds both font heights and the DPI factor of the page that holds the box.
    RECT dialog, tree, box;
    LONG tree_font, box_font;
    double page_factor;
};

// Pages are child dialogs of class "#32770". Returns the first Button with a check-box style,
// searching page by page and child by child; null when there is none.
HWND first_check_box(HWND dialog) {
    for (HWND page = GetWindow(dialog, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT)) {
        wchar_t page_kind[16] = {};
        GetClassNameW(page, page_kind, 16);
        if (std::wcscmp(page_kind, L"#32770") != 0) continue;
        for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
            wchar_t kind[16] = {};
            GetClassNameW(child, kind, 16);
            // BS_TYPEMASK keeps only the button-type bits of the style.
            LONG style = GetWindowLongW(child, GWL_STYLE) & BS_TYPEMASK;
            if (_wcsicmp(kind, L"Button") == 0 && (style == BS_AUTOCHECKBOX || style == BS_CHECKBOX)) return child;
        }
    }
    return nullptr;
}

// When the tree or the check box is missing, every field except dialog stays zero.
sheet_sizes sheet_sizes_of(HWND dialog) {
    sheet_sizes sizes{};
    GetWindowRect(dialog, &sizes.dialog);
    HWND tree = FindWindowExW(dialog, nullptr, WC_TREEVIEWW, nullptr);
    HWND box = first_check_box(dialog);
    if (!tree || !box) return sizes;
    sizes.tree = child_rect(tree);
    sizes.box = child_rect(box);
    sizes.tree_font = font_height(tree);
    sizes.box_font = font_height(box);
    sizes.page_factor = dpi_factor_of_window(GetParent(box));
    return sizes;
}

LONG width_of(const RECT& r) { return r.right - r.left; }
LONG height_of(const RECT& r) { return r.bottom - r.top; }

// What the settings dialog showed before, at twice and again at its own DPI.
struct sheet_dpi_run {
    mascot_system* system;
    int dpi;
    sheet_sizes before, doubled, back;
};
// Reached from the timer callback, in the same way as in_front.
sheet_dpi_run* sheet_run = nullptr;

// Runs inside the settings dialog's modal loop. It measures, then sends twice the DPI with a
// rectangle twice the size at the same top-left, and measures again. It then sends the original
// DPI and rectangle, measures a third time, and ends the dialog.
void CALLBACK sheet_dpi_changes(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND dialog = sheet_run->system->settings_window;
    if (!dialog) return;
    sheet_run->before = sheet_sizes_of(dialog);
    RECT r = sheet_run->before.dialog;
    // For example, a 500 × 400 dialog at (100, 100) is suggested (100, 100) to (1100, 900).
    dpi_changes(dialog, sheet_run->dpi * 2, RECT{r.left, r.top, r.left + 2 * width_of(r), r.top + 2 * height_of(r)});
    sheet_run->doubled = sheet_sizes_of(dialog);
    dpi_changes(dialog, sheet_run->dpi, r);
    sheet_run->back = sheet_sizes_of(dialog);
    EndDialog(dialog, IDOK);
}

}  // namespace

// Checks that each window rescales its size, layout and fonts when its DPI changes: the console,
// the talk window, the mascot window, the status window on its own thread, and the settings dialog
// with its pages.
TEST(HostDpi, EveryWindowRescalesItsLayoutAndFontsWhenItsDpiChanges) {
    console c;
    HWND control = c.system.control_window;
    int dpi = dpi_of_window(control);
    RECT r;
    GetWindowRect(control, &r);
    int height = r.bottom - r.top;
    RECT prompt = child_in_client(control, control_child_prompt);
    // Baselines are taken before any DPI change.
    LONG text_height = input_text_height(c.input);
    UINT menu_width = menu_text_width(&c.system);
    ASSERT_GT(height, 0);
    ASSERT_GT(text_height, 0);

    // Dragged onto a monitor at twice the DPI.
    int doubled = dpi * 2;
    // Each window is told twice its DPI. The console is suggested twice its size; the talk and
    // mascot windows get fixed rectangles.
    dpi_changes(control, doubled, RECT{r.left, r.top, r.left + 2 * (r.right - r.left), r.top + 2 * height});
    dpi_changes(c.system.talk_window, doubled, RECT{0, 0, 400, 200});
    dpi_changes(c.window, doubled, RECT{0, 0, 64, 64});
    c.pump();

    // The factor is DPI / 96; at 96 DPI, doubling to 192 gives 2.0.
    EXPECT_DOUBLE_EQ(dpi_factor_of_window(control), doubled / 96.0);
    EXPECT_DOUBLE_EQ(dpi_factor_of_window(c.system.talk_window), doubled / 96.0) << "the talk font follows the factor";
    GetWindowRect(control, &r);
    EXPECT_NEAR(r.bottom - r.top, 2 * height, 1) << "the console's height follows the theme factor";
    // The window's height equals control_window_height, which uses the window's DPI factor.
    EXPECT_EQ(r.bottom - r.top, control_window_height(&c.system));
    RECT prompt_after = child_in_client(control, control_child_prompt);
    EXPECT_NEAR(prompt_after.bottom - prompt_after.top, 2 * (prompt.bottom - prompt.top), 1) << "the layout is redone";
    EXPECT_NEAR(input_text_height(c.input), 2 * text_height, 2) << "the input line's font is made anew";
    // More than one and a half times the old width, because the menu's font follows the mascot
    // window's DPI.
    EXPECT_GT(menu_text_width(&c.system), menu_width + menu_width / 2) << "the menu's font follows the mascot window";

    // And back.
    dpi_changes(control, dpi, RECT{r.left, r.top, r.left + 400, r.top + height});
    GetWindowRect(control, &r);
    // The height returns exactly to its baseline, even though the suggested rectangle is 400 wide.
    EXPECT_EQ(r.bottom - r.top, height);
    EXPECT_EQ(input_text_height(c.input), text_height);

    // The status window, on its own thread: its size, its list and the list's rows.
    c.system.status_x = -1;
    c.system.status_window_on = 1;
    HWND status = status_window_create(9, &c.system);
    ASSERT_NE(status, nullptr);
    // One line is added so the list has a row to measure.
    status_window_add(status, "Loading theme...");
    status_sizes status_before = status_sizes_of(status);
    ASSERT_GT(status_before.row, 0) << "the line is in the list";
    RECT s = status_before.window;
    dpi_changes(status, doubled, RECT{s.left, s.top, s.left + 2 * width_of(s), s.top + 2 * height_of(s)});
    status_sizes status_doubled = status_sizes_of(status);
    EXPECT_DOUBLE_EQ(dpi_factor_of_window(status), doubled / 96.0);
    EXPECT_NEAR(width_of(status_doubled.window), 2 * width_of(s), 1) << "the status window's size";
    EXPECT_NEAR(height_of(status_doubled.window), 2 * height_of(s), 1);
    EXPECT_NEAR(status_doubled.list.left, 2 * status_before.list.left, 1) << "its list is placed anew";
    EXPECT_NEAR(width_of(status_doubled.list), 2 * width_of(status_before.list), 2);
    // The row height allows 3 pixels either way, since it follows the list's font.
    EXPECT_NEAR(status_doubled.row, 2 * status_before.row, 3) << "the list's rows follow its font";
    dpi_changes(status, dpi, s);
    status_sizes status_back = status_sizes_of(status);
    EXPECT_EQ(width_of(status_back.window), width_of(s));
    EXPECT_EQ(status_back.row, status_before.row);
    status_window_close(status);

    // The settings dialog: its frame, its page tree and every page's controls, with their fonts.
    ASSERT_EQ(language_load("english.xml", &c.system), 1);
    // The dialog's position is left to its own choice, as in the other settings test.
    c.system.sheet_x = -1;
    sheet_dpi_run run{&c.system, dpi, {}, {}, {}};
    sheet_run = &run;
    // The timer fires from settings_open's modal loop.
    SetTimer(nullptr, 0, 300, sheet_dpi_changes);
    ASSERT_EQ(settings_open(nullptr, 1, &c.system), 1);
    sheet_run = nullptr;
    // If this is zero, no check box was found and every other field stayed zero.
    ASSERT_GT(run.before.box_font, 0) << "a check box of the first page was found";
    // The dialog width doubles exactly because the dialog takes the suggested rectangle as given.
    EXPECT_EQ(width_of(run.doubled.dialog), 2 * width_of(run.before.dialog)) << "the dialog takes the suggested size";
    EXPECT_NEAR(width_of(run.doubled.tree), 2 * width_of(run.before.tree), 2) << "the tree is placed anew";
    EXPECT_NEAR(height_of(run.doubled.tree), 2 * height_of(run.before.tree), 2);
    EXPECT_NEAR(run.doubled.box.left, 2 * run.before.box.left, 2) << "a page's control is placed anew";
    EXPECT_NEAR(width_of(run.doubled.box), 2 * width_of(run.before.box), 2);
    EXPECT_NEAR(run.doubled.tree_font, 2 * run.before.tree_font, 1) << "the dialog font is made anew";
    EXPECT_NEAR(run.doubled.box_font, 2 * run.before.box_font, 1);
    EXPECT_DOUBLE_EQ(run.doubled.page_factor, doubled / 96.0) << "a page has its dialog's DPI";
    EXPECT_NEAR(width_of(run.back.box), width_of(run.before.box), 2) << "and back";
    EXPECT_EQ(run.back.box_font, run.before.box_font);
}

// At 150% scaling (144 DPI) every size meant for 96 DPI grows by half.
TEST(HostDpi, TheFactorFollowsTheSystemDpiSetInTheRegistry) {
    // Runs twice. In this process, it sets the system DPI to 144 and starts itself anew with
    // system_dpi_variable set. In that new process, the variable is present and the checks below
    // run.
    char expected[16] = {};
    if (!GetEnvironmentVariableA(system_dpi_variable, expected, sizeof expected)) {
        // The previous setting is kept and restored afterwards, whatever the child's result.
        DWORD previous = system_dpi_set(144);
        DWORD code =
            run_test_in_new_process("HostDpi.TheFactorFollowsTheSystemDpiSetInTheRegistry", system_dpi_variable, "144");
        system_dpi_set(previous);
        // An exit code of 0 means the child process passed.
        EXPECT_EQ(code, 0u) << "the run at 144 DPI failed (its output is above)";
        return;
    }
    // In the new process, started with LogPixels=144.
    HDC screen = GetDC(nullptr);
    int logical = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    // If the system did not take the registry value, the checks that follow would prove nothing.
    ASSERT_EQ(logical, 144) << "the system did not take the registry's DPI";
    console c;
    HWND windows[] = {c.window, c.system.control_window, c.system.talk_window};
    for (HWND window : windows) {
        EXPECT_EQ(dpi_of_window(window), 144);
        EXPECT_DOUBLE_EQ(dpi_factor_of_window(window), 1.5);
    }
    // The console's height: the theme's pieces at 96 DPI, half as large again.
    int at_144 = control_window_height(&c.system);
    // The window is given 96 DPI for one measurement, then 0 afterwards.
    dpi_remember(c.system.control_window, 96);
    int at_96 = control_window_height(&c.system);
    dpi_remember(c.system.control_window, 0);
    // Each height is built from pieces rounded down, so the two may differ by up to 1.5: for
    // example, at_96 = 18 expects 27 ± 1.5.
    EXPECT_NEAR(at_144, at_96 * 1.5, 1.5) << "at 96 DPI " << at_96;  // each rounded down
    RECT r;
    GetWindowRect(c.system.control_window, &r);
    // The console window itself was sized to the 144 DPI height.
    EXPECT_EQ(r.bottom - r.top, at_144);
}
