// The real mascot.exe under Wine started with broken files: no crash, no hang,
// a message or an error.log line that names the file, and config.ini unchanged
// (or correct) afterwards.  Failures that do not mask each other share a start.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <string>

#include "mascot_commands.h"
#include "nivoapi_profile.h"
#include "program_fixture.h"

namespace {

void standard_program(program_fixture& program) {
    program.write_theme("test");
    program.write_character("test");
    program.write_config({{"CHARACTER/CHARACTER", "test"}, {"THEME/THEME", "test"}, {"CONFIG/LANGUAGE", "english.xml"},
                          {"CONFIG/MASCOT_SIZE", "0"}, {"STATUS/CONTROLWINDOW", "0"}, {"STATUS/STATUSWINDOW", "0"},
                          {"CONFIG/ANTIALIASINGSIZE", "1"}, {"STATUS/MASCOT_X", "321"}, {"STATUS/CONTROL_X", "55"},
                          {"STATUS/STATUS_X", "66"}});
    // A switched-off option: the list must still name it after any start.
    std::filesystem::create_directories(program.path("option\\keep"));
    std::filesystem::copy_file(TEST_OPTION_DLL, program.path("option\\keep\\option.dll"));
    program.write("option\\keep\\document.xml",
                  "<information><name>keep</name></information><configuration><identity>keep</identity></configuration>");
    program.write_config({{"OPTION/OPTION[0]", "keep,0"}});
}

void pump(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 20) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(20);
    }
}

// The text of the next message box of the program (its static text), then
// the box is closed; "" when none shows up in time.
std::string take_message_box(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        HWND box = FindWindowA("#32770", "Nivo Mascot");
        if (box) {
            wchar_t text[2048] = {};
            GetDlgItemTextW(box, 0xFFFF, text, 2048);
            char utf8[6144] = {};
            WideCharToMultiByte(CP_UTF8, 0, text, -1, utf8, sizeof utf8, nullptr, nullptr);
            PostMessageW(box, WM_COMMAND, IDOK, 0);
            return utf8[0] ? utf8 : "<empty box>";
        }
        Sleep(100);
    }
    return "";
}

// Placement values that a start which never placed its windows must leave alone.
void expect_placement_kept(const program_fixture& program) {
    profile_document d = profile_parse(program.read("config.ini"));
    EXPECT_EQ(profile_get(d, "STATUS", "MASCOT_X").value_or(""), "321");
    EXPECT_EQ(profile_get(d, "STATUS", "CONTROL_X").value_or(""), "55");
    EXPECT_EQ(profile_get(d, "STATUS", "STATUS_X").value_or(""), "66");
    EXPECT_EQ(profile_get(d, "OPTION", "OPTION[0]").value_or(""), "keep,0") << "the option list survives";
}

// A document cut in the middle of a tag.
std::string cut(const std::string& text) { return text.substr(0, text.size() / 2); }

}  // namespace

TEST(BadInput, AStartEndedByABrokenFileNamesItAndKeepsTheSettings) {
    struct {
        const char* what;
        const char* file;             // relative to the program folder
        std::string (*breaks)(const std::string&);
        const char* named;            // what the message must name
        const char* reason;           // and a word of its reason
    } cases[] = {
        {"language file cut off", "language\\english.xml", cut, "english.xml", "cut off"},
        {"theme document cut mid-tag", "theme\\test\\document.xml", cut, "document.xml", "cut off"},
        {"theme picture that is no picture", "theme\\test\\background.bmp",
         [](const std::string&) { return std::string("this is not a picture"); }, "background.bmp", "picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_fixture program;
        standard_program(program);
        program.write(c.file, c.breaks(program.read(c.file)));
        PROCESS_INFORMATION process = program.start();
        ASSERT_NE(process.hProcess, nullptr);
        std::string message = take_message_box(30000);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_TRUE(wait_for_exit(process, 20000)) << "the program ends after the message";
        EXPECT_NE(program.read("error.log").find(c.named), std::string::npos) << "error.log names the file";
        expect_placement_kept(program);
    }
}

TEST(BadInput, BrokenCharacterFilesAreReportedAndTheCharacterStillTalks) {
    program_fixture program;
    standard_program(program);
    // Several broken files the start survives: a cut-off model, a view with
    // NaN and huge numbers, click areas past int, garbage in the engine's
    // word list and settings, a script file cut mid-tag, broken icons and
    // another theme's document, a negative DELAYTIME with the delay on.
    std::string model = program.read("character\\test\\model\\model.pmx");
    program.write("character\\test\\model\\model.pmx", model.substr(0, model.size() / 3));
    program.write("character\\test\\model\\model.txt",
                  "@CAMERA:nan,8,-30,0,8,0\r\n@MODEL:1e30,0,0,0,0,0\r\n@BACKGROUND:2147483647,0,0\r\n#everyday:LOOP,0\r\n");
    program.write("character\\test\\model\\model000.txt", "#FACE:2147483647,0,2147483647,0\r\n");
    program.write("character\\test\\intelligence.txt", std::string("\0\xFF\xFE#\x80\n", 6));
    program.write("character\\test\\config.ini", std::string(64, '\0'));
    program.write("character\\test\\scripts\\script001.xml", "<event><information>NOTICE</informat");
    program.write("character\\test\\document.xml", "<information><name>cut");
    program.write("character\\test\\icon.bmp", "BMgarbage");
    program.write("theme\\test\\icon.bmp", "");
    program.write_theme("other");
    program.write("theme\\other\\document.xml", "<configuration><theme>");
    program.write_config({{"CONFIG/DELAY", "1"}, {"CONFIG/DELAYTIME", "-1"}, {"CONFIG/GICPLOG", "1"}});
    PROCESS_INFORMATION process = program.start();
    ASSERT_NE(process.hProcess, nullptr);
    std::string message = take_message_box(30000);
    EXPECT_NE(message.find("model.pmx"), std::string::npos) << message;
    EXPECT_NE(message.find("goes on"), std::string::npos) << message;
    HWND window = nullptr;
    for (int i = 0; i < 300 && !window; ++i) {
        HWND found = FindWindowA("NivoMascotSystem", nullptr);
        if (found && IsWindowVisible(found)) window = found;
        else Sleep(100);
    }
    ASSERT_NE(window, nullptr) << "the start went on (no delay of weeks, no crash)";
    std::string log = program.read("error.log");
    EXPECT_NE(log.find("model.pmx"), std::string::npos) << log;
    EXPECT_NE(log.find("model.txt"), std::string::npos) << "the view line is reported too:\n" << log;

    // The engine still answers: the greeting was sent to the host.
    for (int i = 0; i < 50 && program.read("gicp.log").find("<order>EXECUTION</order>") == std::string::npos; ++i) pump(100);
    EXPECT_NE(program.read("gicp.log").find("<script>Hello!</script>"), std::string::npos) << "the character talks";
    PostMessageW(window, WM_COMMAND, mascot_command_exit_notice, 0);
    // Exit ends the greeting rather than waiting for it; a second Exit ends at once.
    pump(500);
    if (HWND still = FindWindowA("NivoMascotSystem", nullptr)) PostMessageW(still, WM_COMMAND, mascot_command_exit_notice, 0);
    EXPECT_TRUE(wait_for_exit(process, 30000));
    profile_document d = profile_parse(program.read("config.ini"));
    EXPECT_EQ(profile_get(d, "CONFIG", "DELAYTIME").value_or(""), "0") << "bounded to the dialog's range";
    EXPECT_EQ(profile_get(d, "CHARACTER", "CHARACTER").value_or(""), "test");
    EXPECT_TRUE(profile_text_usable(program.read("character\\test\\config.ini"))) << "the usage record is rewritten whole";
}
