// The real mascot.exe under Wine started with broken files: no crash, no hang,
// a message or an error.log line that names the file, and config.ini unchanged
// (or correct) afterwards.  Failures that do not mask each other share a start.
#include <gtest/gtest.h>

#include <windows.h>

#include <commctrl.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mascot_commands.h"
#include "modelkit_model_data.h"
#include "modelkit_writer.h"
#include "nivoapi_profile.h"
#include "program_fixture.h"

namespace {

void standard_program(program_fixture& program) {
    program.write_theme("test");
    program.write_character("test");
    program.write_config(
        test_settings({{"STATUS/MASCOT_X", "321"}, {"STATUS/CONTROL_X", "55"}, {"STATUS/STATUS_X", "66"}}));
    // A switched-off option: the list must still name it after any start.
    std::filesystem::create_directories(program.path("option\\keep"));
    std::filesystem::copy_file(TEST_OPTION_DLL, program.path("option\\keep\\option.dll"));
    program.write(
        "option\\keep\\document.xml",
        "<information><name>keep</name></information><configuration><identity>keep</identity></configuration>");
    program.write_config({{"OPTION/OPTION[0]", "keep,0"}});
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

// Ways to break a file: cut in the middle (of a tag, of a picture's rows),
// emptied, or replaced by bytes of no format.
std::string cut(const std::string& text) { return text.substr(0, text.size() / 2); }
std::string empty(const std::string&) { return ""; }
std::string garbage(const std::string&) { return std::string("\0\xFF\xFEthis is not what it should be\x80\x81", 34); }
// A picture cut inside its header (a BMP cut in its rows still loads, short).
std::string header_cut(const std::string& text) { return text.substr(0, 20); }
// The first bytes of a PNG: its signature and half of its header.
std::string png_cut_off(const std::string&) { return std::string("\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0", 18); }

struct broken_file {
    const char* file;  // relative to the program folder
    std::string (*breaks)(const std::string&);
};

void break_files(const program_fixture& program, const std::vector<broken_file>& files) {
    for (const auto& f : files) program.write(f.file, f.breaks(program.read(f.file)));
}

// Each file is named in error.log (by its path below the program folder).
void expect_logged(const program_fixture& program, const std::vector<const char*>& files) {
    std::string log = program.read("error.log");
    for (const char* file : files)
        EXPECT_NE(log.find(file), std::string::npos) << file << " is not named in error.log:\n" << log;
}

HWND wait_for_shown(const char* window_class, DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        HWND found = FindWindowA(window_class, nullptr);
        if (found && IsWindowVisible(found)) return found;
        Sleep(100);
    }
    return nullptr;
}

HWND wait_for_settings(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        HWND dialog = FindWindowW(L"#32770", L"Settings");  // its title in the English interface
        if (dialog && IsWindowVisible(dialog)) return dialog;
        pump_messages(100);
    }
    return nullptr;
}

// The settings dialog at the character list, then the theme list (the pages
// that read every listed folder's icon, and the chosen one's picture and
// document), then closed.
void open_folder_lists(HWND mascot_window) {
    // The character list by its number; the theme list by its place in the tree.
    constexpr int character_list = 9, theme_list = 13;
    PostMessageW(mascot_window, WM_COMMAND, MAKEWPARAM(mascot_command_settings_page, character_list), 0);
    HWND dialog = wait_for_settings(15000);
    ASSERT_NE(dialog, nullptr) << "the settings dialog opens";
    pump_messages(500);
    HWND tree = GetDlgItem(dialog, 1001);
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (int i = 0; i < theme_list && item; ++i)
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
    ASSERT_NE(item, nullptr);
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
    pump_messages(500);
    PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) pump_messages(50);
}

// Ends the program through the menu's Exit (a second Exit ends it at once).
bool exit_program(HWND window, const PROCESS_INFORMATION& process) {
    PostMessageW(window, WM_COMMAND, mascot_command_exit_notice, 0);
    pump_messages(500);
    if (HWND still = FindWindowA("NivoMascotSystem", nullptr))
        PostMessageW(still, WM_COMMAND, mascot_command_exit_notice, 0);
    return wait_for_exit(process, 30000);
}

// The test character's model with two textures of its material.
std::string model_with_textures(const std::string& pmx) {
    modelkit::model_data model;
    std::string error;
    if (!modelkit::read_model(pmx.data(), pmx.size(), model, error)) return "";
    model.textures = {"skin.png", "face.bmp"};
    model.materials[0].texture = 0;
    model.materials[0].sphere_texture = 1;
    model.materials[0].sphere = modelkit::sphere_mode::multiply;
    std::vector<std::uint8_t> bytes = modelkit::write_pmx(model);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(BadInput, AStartEndedByABrokenFileNamesItAndKeepsTheSettings) {
    // Files the start cannot go on without.  The message names the first;
    // the others broken in the same start are in error.log.
    struct {
        const char* what;
        std::vector<broken_file> files;
        const char* named;                // what the message must name
        const char* reason;               // and a word of its reason
        std::vector<const char*> logged;  // what error.log must name
    } cases[] = {
        {"language file cut off",
         {{"language\\english.xml", cut}},
         "english.xml",
         "cut off",
         {"language\\english.xml"}},
        {"theme document cut mid-tag",
         {{"theme\\test\\document.xml", cut}},
         "document.xml",
         "cut off",
         {"theme\\test\\document.xml"}},
        {"theme document empty",
         {{"theme\\test\\document.xml", empty}},
         "document.xml",
         "cut off",
         {"theme\\test\\document.xml"}},
        {"theme pictures: no picture, empty, a PNG cut off",
         {{"theme\\test\\background.bmp", garbage},
          {"theme\\test\\menu.bmp", empty},
          {"theme\\test\\ok.png", png_cut_off}},
         "background.bmp",
         "picture",
         {"theme\\test\\background.bmp", "theme\\test\\menu.bmp", "theme\\test\\ok.png"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_fixture program;
        standard_program(program);
        break_files(program, c.files);
        PROCESS_INFORMATION process = program.start();
        ASSERT_NE(process.hProcess, nullptr);
        std::string message = take_message_box(30000);
        EXPECT_NE(message.find(c.named), std::string::npos) << message;
        EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        EXPECT_TRUE(wait_for_exit(process, 20000)) << "the program ends after the message";
        expect_logged(program, c.logged);
        expect_placement_kept(program);
    }
}

TEST(BadInput, BrokenCharacterFilesAreReportedAndTheCharacterStillTalks) {
    program_fixture program;
    standard_program(program);
    // Several broken files the start survives: a cut-off model, a view with
    // NaN and huge numbers, click areas past int, garbage in the engine's
    // word list and settings, a script file cut mid-tag, a negative DELAYTIME
    // with the delay on; and for the settings dialog's folder lists: the
    // character's document and picture cut off, another character's icon
    // that is no picture, the theme's picture of garbage, another theme's
    // empty icon.
    std::string model = program.read("character\\test\\model\\model.pmx");
    program.write("character\\test\\model\\model.pmx", model.substr(0, model.size() / 3));
    program.write(
        "character\\test\\model\\model.txt",
        "@CAMERA:nan,8,-30,0,8,0\r\n@MODEL:1e30,0,0,0,0,0\r\n@BACKGROUND:2147483647,0,0\r\n#everyday:LOOP,0\r\n");
    program.write("character\\test\\model\\model000.txt", "#FACE:2147483647,0,2147483647,0\r\n");
    program.write("character\\test\\intelligence.txt", std::string("\0\xFF\xFE#\x80\n", 6));
    program.write("character\\test\\config.ini", std::string(64, '\0'));
    program.write("character\\test\\scripts\\script001.xml", "<event><information>NOTICE</information><parameter>EX");
    program.write("character\\test\\document.xml", "<information><name>cut");
    program.write("character\\test\\image.bmp", program.read("character\\test\\icon.bmp"));
    program.write_character("second");
    break_files(program, {{"character\\test\\image.bmp", header_cut}, {"character\\second\\icon.bmp", garbage}});
    program.write("theme\\test\\image.png", garbage(""));
    program.write_theme("other");
    program.write("theme\\other\\icon.bmp", "");
    program.write_config({{"CONFIG/DELAY", "1"}, {"CONFIG/DELAYTIME", "-1"}, {"CONFIG/GICPLOG", "1"}});
    PROCESS_INFORMATION process = program.start();
    ASSERT_NE(process.hProcess, nullptr);
    std::string message = take_message_box(30000);
    EXPECT_NE(message.find("model.pmx"), std::string::npos) << message;
    EXPECT_NE(message.find("goes on"), std::string::npos) << message;
    HWND window = wait_for_shown("NivoMascotSystem", 30000);
    ASSERT_NE(window, nullptr) << "the start went on (no delay of weeks, no crash)";
    expect_logged(program, {"character\\test\\model\\model.pmx", "character\\test\\model\\model.txt",
                            "character\\test\\intelligence.txt", "character\\test\\config.ini",
                            "character\\test\\scripts\\script001.xml"});

    // The engine still answers: the greeting was sent to the host.
    for (int i = 0; i < 50 && program.read("gicp.log").find("<order>EXECUTION</order>") == std::string::npos; ++i)
        pump_messages(100);
    EXPECT_NE(program.read("gicp.log").find("<script>Hello!</script>"), std::string::npos) << "the character talks";

    open_folder_lists(window);
    expect_logged(program, {"character\\test\\document.xml", "character\\test\\image.bmp",
                            "character\\second\\icon.bmp", "theme\\test\\image.png", "theme\\other\\icon.bmp"});

    // Exit ends the greeting rather than waiting for it.
    EXPECT_TRUE(exit_program(window, process));
    profile_document d = profile_parse(program.read("config.ini"));
    EXPECT_EQ(profile_get(d, "CONFIG", "DELAYTIME").value_or(""), "0") << "bounded to the dialog's range";
    EXPECT_EQ(profile_get(d, "CHARACTER", "CHARACTER").value_or(""), "test");
    EXPECT_TRUE(profile_text_usable(program.read("character\\test\\config.ini")))
        << "the usage record is rewritten whole";
}

TEST(BadInput, BrokenMotionsTexturesAndScriptsOfAGoodModelAreReported) {
    program_fixture program;
    standard_program(program);
    // The model itself reads; two of its motions, both its textures and the
    // greeting's script file do not.
    std::string model = model_with_textures(program.read("character\\test\\model\\model.pmx"));
    ASSERT_FALSE(model.empty());
    program.write("character\\test\\model\\model.pmx", model);
    program.write("character\\test\\model\\skin.png", garbage(""));
    program.write("character\\test\\model\\face.bmp", "");
    program.write("character\\test\\model\\model001.vmd", garbage(""));
    break_files(program,
                {{"character\\test\\model\\model000.vmd", cut}, {"character\\test\\scripts\\script000.xml", garbage}});
    PROCESS_INFORMATION process = program.start();
    ASSERT_NE(process.hProcess, nullptr);
    std::string message = take_message_box(30000);
    EXPECT_NE(message.find("model000.vmd"), std::string::npos) << message;
    EXPECT_NE(message.find("motion"), std::string::npos) << message;
    EXPECT_NE(message.find("goes on"), std::string::npos) << message;
    HWND window = wait_for_shown("NivoMascotSystem", 30000);
    ASSERT_NE(window, nullptr) << "the start went on";
    expect_logged(program, {"character\\test\\model\\model000.vmd", "character\\test\\model\\model001.vmd",
                            "character\\test\\model\\skin.png", "character\\test\\model\\face.bmp",
                            "character\\test\\scripts\\script000.xml"});
    EXPECT_TRUE(exit_program(window, process));
    profile_document d = profile_parse(program.read("config.ini"));
    EXPECT_EQ(profile_get(d, "CHARACTER", "CHARACTER").value_or(""), "test");
    EXPECT_EQ(profile_get(d, "OPTION", "OPTION[0]").value_or(""), "keep,0");
}
