// The host's modules called directly: configuration round trip and the client
// list, language choice and lookup, themes, motion lists, click areas, the
// view line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <windows.h>
#include <commctrl.h>

#include "mascot_change.h"
#include "mascot_character.h"
#include "mascot_control_character.h"
#include "mascot_data_file.h"
#include "mascot_data_language.h"
#include "mascot_document_theme.h"
#include "mascot_export.h"
#include "mascot_model.h"
#include "mascot_model_draw.h"
#include "mascot_theme_image.h"
#include "mascot_window.h"
#include "mascot_window_menu.h"
#include "mascot_window_status.h"
#include "mascot_window_timer.h"
#include "nivoapi_memory.h"
#include "nivoapi_random.h"
#include "program_fixture.h"

namespace {

// A mascot_system for one program folder, as core set-up makes it.
struct host_state {
    // The record starts value-initialised, so every field the constructor leaves alone is zero
    // until config_file_read or the test sets it.
    mascot_system system{};
    explicit host_state(const program_fixture& program) {
        // The timer test shows -1 is the countdown value tweet_due leaves when no gap has been
        // loaded, so the host starts in that state.
        system.tweet_countdown = -1;
        // The program folder is where config_file_read, the language lookups and the folder checks
        // find the files that program_fixture writes.
        std::strcpy(system.program_folder, program.folder.c_str());
        // Attachment is done last, once the record is filled in. The destructor passes nullptr, so
        // a second host_state made while the first lives takes over the attachment until it is
        // destroyed.
        mascot_export_attach(&system);
    }
    ~host_state() {
        // Bitmaps kept by theme_load are released here, so a test that loaded a theme leaves none
        // behind.
        theme_release_images(&system.theme);
        mascot_export_attach(nullptr);
    }
};

}  // namespace

// Reads a config whose CLIENT[1] fails to parse and that lacks most sections, so nearly every
// value checked below is a default that config_file_read fills in. The test then writes the
// config, edits nothing else, and reads it back through a second host.
TEST(HostConfig, DefaultsRoundTripAndClientList) {
    program_fixture program;
    // CLIENT[2] is a valid address, yet client_count is 1 below: counting stops at the first
    // CLIENT key that fails to parse.
    program.write("config.ini",
                  "[TCPIP]\r\nCLIENT[0]=10.1.2.3:8080\r\nCLIENT[1]=bad\r\nCLIENT[2]=10.0.0.1:1\r\n"
                  "[CONFIG]\r\nMASCOT_SIZE=99\r\nANTIALIASINGSIZE=0\r\n");
    host_state host(program);
    ASSERT_EQ(config_file_read(&host.system), 1);
    EXPECT_STREQ(host.system.character, "corvelle");
    EXPECT_STREQ(host.system.theme_name, "magician");
    EXPECT_STREQ(host.system.language, "english.xml") << "picked by the locale (1033 here)";
    EXPECT_EQ(host.system.topmost, 1);
    EXPECT_EQ(host.system.translate, 255);
    EXPECT_EQ(host.system.mascot_x, -1);
    EXPECT_EQ(host.system.text_color, 65280);
    EXPECT_EQ(host.system.network_port, 55555);
    EXPECT_EQ(host.system.client_count, 1);
    EXPECT_EQ(host.system.clients[0].port, 8080);
    // MASCOT_SIZE 99 is not one of the known sizes, and mascot_size_of gives 640 x 480 for it.
    // Sizes 2 and 11 map to a width of 800 and a height of 1920.
    EXPECT_EQ(mascot_size_of(host.system.mascot_size).cx, 640) << "99 gives 640 x 480";
    // ANTIALIASINGSIZE is an index rather than a sample count: 0 yields 4 samples and 5 yields 16.
    EXPECT_EQ(renderer_samples(host.system.antialiasing_size), 4);
    EXPECT_EQ(renderer_samples(5), 16);
    EXPECT_EQ(mascot_size_of(2).cx, 800);
    EXPECT_EQ(mascot_size_of(11).cy, 1920);

    // Edits one client port and the x position, so the write can be checked both for changed
    // fields and for untouched ones.
    host.system.clients[0].port = 9090;
    host.system.mascot_x = 700;
    ASSERT_EQ(config_file_write(&host.system), 1);
    std::string ini = program.read("config.ini");
    EXPECT_NE(ini.find("CLIENT[0]=10.1.2.3:9090"), std::string::npos);
    // Only client_count entries are rewritten, so CLIENT[1] and CLIENT[2] keep the text the file
    // already had.
    EXPECT_NE(ini.find("CLIENT[1]=bad"), std::string::npos) << "keys beyond the count keep their text";
    EXPECT_NE(ini.find("MASCOT_SIZE=99"), std::string::npos) << "an out-of-range value is written back as it was";
    EXPECT_NE(ini.find("LANGUAGE=english.xml"), std::string::npos);

    // A fresh record on the same folder proves the values came from the file, not from the record
    // still held in memory.
    host_state again(program);
    ASSERT_EQ(config_file_read(&again.system), 1);
    EXPECT_EQ(again.system.mascot_x, 700);
    EXPECT_EQ(again.system.clients[0].port, 9090);

    network_client client;
    // Only a four-part dotted address followed by a port is accepted; "1.2.3:4" has three parts.
    EXPECT_FALSE(config_parse_client("1.2.3:4", &client));
    EXPECT_TRUE(config_parse_client("1.2.3.4:5", &client));
}

// FONTNAME under the system code page the test runs in (1252 by default; the
// cp932 run sets LC_ALL=ja_JP.UTF-8): what a file holds, and the face read.
TEST(HostConfig, FontNameReadsTheSameFaceUnderEveryLocale) {
    // The run states its code page through NIVO_EXPECT_CODE_PAGE, or 1252 when the variable is
    // unset. The ASSERT stops at once on a mismatch, because the fourth case is built from that
    // code page.
    const char* expected_code_page = std::getenv("NIVO_EXPECT_CODE_PAGE");
    UINT code_page = expected_code_page ? static_cast<UINT>(std::atoi(expected_code_page)) : 1252u;
    ASSERT_EQ(GetACP(), code_page) << "the run's system code page";
    // ＭＳ ゴシック in UTF-8 and in code page 932; "Café Sans" in code page 1252.
    const std::string gothic_utf8 = "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF";
    const std::string gothic_932 = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";
    const std::string cafe_utf8 = "Caf\xC3\xA9 Sans", cafe_1252 = "Caf\xE9 Sans";
    struct {
        const char* what;
        std::string file;  // the [FONT] section's lines
        std::string face;  // read, in UTF-8
    } cases[] = {
        {"written by this version", "FONTNAME=" + gothic_utf8 + "\r\nFONTNAMECODEPAGE=65001\r\n", gothic_utf8},
        {"a code page kept with the name", "FONTNAME=" + gothic_932 + "\r\nFONTNAMECODEPAGE=932\r\n", gothic_utf8},
        {"an older file, ASCII", "FONTNAME=Arial\r\n", "Arial"},
        {"an older file written on this system",
         "FONTNAME=" + (code_page == 932 ? gothic_932 : cafe_1252) + "\r\n",
         code_page == 932 ? gothic_utf8 : cafe_utf8},
    };
    // Each case gets its own fixture folder, so no config written by one case is read by the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_fixture program;
        program.write("config.ini", "[FONT]\r\n" + c.file + "FONTSIZE=12\r\n");
        host_state host(program);
        ASSERT_EQ(config_file_read(&host.system), 1);
        // font_name always holds UTF-8 after reading. A FONTNAMECODEPAGE key converts from the
        // stated code page. Without that key, the name is taken in the system code page, which
        // turns a plain ASCII name into itself.
        EXPECT_EQ(std::string(host.system.font_name), c.face);
        EXPECT_EQ(host.system.font_size, 12);
        // Written in UTF-8 with its code page, whatever the file held.
        ASSERT_EQ(config_file_write(&host.system), 1);
        std::string ini = program.read("config.ini");
        // The older-file cases come back in UTF-8 and tagged 65001, so a file is upgraded on its
        // first write.
        EXPECT_NE(ini.find("FONTNAME=" + c.face + "\r\n"), std::string::npos) << ini;
        EXPECT_NE(ini.find("FONTNAMECODEPAGE=65001\r\n"), std::string::npos) << ini;
        // Reading the rewritten file gives the same face, so a second round trip changes nothing.
        host_state again(program);
        ASSERT_EQ(config_file_read(&again.system), 1);
        EXPECT_EQ(std::string(again.system.font_name), c.face) << "read back after the write";
    }
    // No FONTNAME: the system's icon title font, in UTF-8.
    program_fixture program;
    program.write("config.ini", "[FONT]\r\nFONTSIZE=12\r\n");
    host_state host(program);
    ASSERT_EQ(config_file_read(&host.system), 1);
    // Without FONTNAME, the face must equal the one from SPI_GETICONTITLELOGFONT. The two are
    // compared in UTF-16, after font_name is converted with CP_UTF8.
    LOGFONTW title{};
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof title, &title, 0));
    wchar_t face[LF_FACESIZE] = {};
    MultiByteToWideChar(CP_UTF8, 0, host.system.font_name, -1, face, LF_FACESIZE);
    EXPECT_STREQ(face, title.lfFaceName);
}

TEST(HostLanguage, ChoiceByLocaleAndLookups) {
    program_fixture program;
    host_state host(program);
    std::strcpy(host.system.language, "english.xml");
    char text[256];
    struct {
        int group, number;
        const char* text;
    } shipped[] = {
        {4098, 1102, "Keep the mascot above other windows"},  // item 32 of system1a
        {4098, 101102, "Keeps the character in front of every other window."},
        {4107, 0, "Choose a theme"},
        {4100, 1204, "Rarely,Sometimes,Often,Very often"},
        {16386, 31002, "This theme is already in use."},
        {8193, 1000, "Close this menu"},
    };
    // Each shipped text must be found (return 1) and match the shipped wording exactly.
    for (auto& c : shipped) {
        EXPECT_EQ(language_get_text(c.group, c.number, text, sizeof text, &host.system), 1)
            << c.group << "/" << c.number;
        EXPECT_STREQ(text, c.text);
    }
    char name[260] = {};
    // Locale 1041 has its own file. Locale 1036 has none and falls back to english.xml.
    EXPECT_EQ(language_choose_default(name, sizeof name, 1041, program.folder.c_str()), 1);
    EXPECT_STREQ(name, "japanese.xml");
    EXPECT_EQ(language_choose_default(name, sizeof name, 1036, program.folder.c_str()), 1);
    EXPECT_STREQ(name, "english.xml") << "French falls back to the English file";
    DeleteFileA(program.path("language\\english.xml").c_str());
    // With english.xml deleted, the call returns 0 but still writes the English name into name.
    EXPECT_EQ(language_choose_default(name, sizeof name, 1036, program.folder.c_str()), 0);
    EXPECT_STREQ(name, "english.xml") << "which does not exist: start-up then stops";

    std::strcpy(host.system.language, "japanese.xml");
    // language_load sets language_id and language_charset from the file: 1041 and 128 here.
    ASSERT_EQ(language_load(host.system.language, &host.system), 1);
    EXPECT_EQ(host.system.language_id, 1041);
    EXPECT_EQ(host.system.language_charset, 128);
    EXPECT_EQ(language_get_text(language_group_menu_main, 3, text, sizeof text, &host.system), 1);
    EXPECT_STREQ(text, "終了");
    EXPECT_EQ(language_get_text(language_group_dialog_main, 3, text, sizeof text, &host.system), 1);
    EXPECT_NE(std::strstr(text, "\r\n"), nullptr) << "\\n becomes CR LF";
    std::strcpy(host.system.language, "japanese.xml");
    // A missing entry returns 0 and puts the number itself into text, so a caller always has
    // something to show.
    EXPECT_EQ(language_get_text(language_group_menu_main, 999, text, sizeof text, &host.system), 0);
    EXPECT_STREQ(text, "999");
    // Group 4098 is the sheet group. Control 1217 maps to sheet item 17, and that item number is
    // what a missing entry shows.
    EXPECT_EQ(language_get_text(4098, 1217, text, sizeof text, &host.system), 0);
    EXPECT_STREQ(text, "17") << "a sheet item that is missing shows its item number";
    program.write("language\\nosheets.xml", "<configuration><property></property></configuration>");
    std::strcpy(host.system.language, "nosheets.xml");
    // With no sheets at all, the control number 1102 is shown instead of its item number.
    EXPECT_EQ(language_get_text(4098, 1102, text, sizeof text, &host.system), 0);
    EXPECT_STREQ(text, "1102") << "no sheets: the control number shows";
    // A minimal file with one sheet, system1a, labelled Basic. Its only item is 100032, the
    // tooltip of item 32.
    program.write("language\\sheets.xml",
                  "<information><id>9</id></information><configuration><data><font>A</font><fontsize>9</fontsize>"
                  "<charset>WESTERN</charset></data><property><sheets><sheet label=\"system1a\"><label>Basic</label>"
                  "<items><item id=\"100032\">tip\\nmore</item></items></sheet></sheets></property></configuration>");
    std::strcpy(host.system.language, "sheets.xml");
    EXPECT_EQ(language_get_text(4098, 1102, text, sizeof text, &host.system), 0);
    EXPECT_STREQ(text, "32") << "a sheet item that is missing shows its item number";
    // 101102 is 100000 plus control 1102. Control 1102 maps to item 32, so the lookup finds item
    // 100032, and its \n becomes CR LF.
    EXPECT_EQ(language_get_text(4098, 101102, text, sizeof text, &host.system), 1);
    EXPECT_STREQ(text, "tip\r\nmore") << "tooltips are 100000 plus the item";
    // Number 0 in the sheet group returns the sheet's label.
    EXPECT_EQ(language_get_text(4098, 0, text, sizeof text, &host.system), 1);
    EXPECT_STREQ(text, "Basic");
    // language_sheet_item turns a control number into its sheet item, and gives 0 for a control
    // with no item.
    EXPECT_EQ(language_sheet_item(1102), 32);
    EXPECT_EQ(language_sheet_item(1217), 17);
    EXPECT_EQ(language_sheet_item(9999), 0);
    // Names are matched whatever their case style; a name that is not known, such as "latin",
    // gives 1.
    EXPECT_EQ(language_charset_of("russian"), 204);
    EXPECT_EQ(language_charset_of("TChinese"), 136);
    EXPECT_EQ(language_charset_of("latin"), 1);
    program.write("language\\broken.xml",
                  "<information><id>7</id></information><configuration><data><font>A</font>"
                  "<charset>WESTERN</charset></data></configuration>");
    // A file with id, font and charset is still refused when <fontsize> is missing.
    EXPECT_EQ(language_load("broken.xml", &host.system), 0) << "no <fontsize>";
}

TEST(HostTheme, DocumentImagesAndRefusals) {
    // The token returned by picture_startup must be non-zero for image loading, and is handed back
    // to picture_shutdown at the end.
    ULONG_PTR pictures = picture_startup();
    ASSERT_TRUE(pictures);
    program_fixture program;
    program.write_theme("good");
    // This theme is written with false and is refused by theme_load below.
    program.write_theme("noimage", false);
    host_state host(program);
    ASSERT_EQ(theme_load("good", &host.system), 1);
    // The scale, positions and colours come from the fixture's theme document. A design missing
    // from it reads as black, and a missing position reads as zero.
    EXPECT_DOUBLE_EQ(host.system.theme.scale, 1.5);
    EXPECT_EQ(host.system.theme.client.left, 4);
    EXPECT_EQ(host.system.theme.client.bottom, 7);
    EXPECT_EQ(host.system.theme.key.value(), RGB(255, 0, 255));
    EXPECT_EQ(host.system.theme.text.value(), RGB(10, 20, 30));
    EXPECT_EQ(host.system.theme.border_light.value(), RGB(0, 0, 0)) << "a missing design is black";
    EXPECT_EQ(host.system.theme.menu.left, 0) << "a missing position is zero";
    EXPECT_NE(host.system.theme.ok.image, nullptr);
    // The client bitmap handle is kept to show that a refused load neither replaces nor frees the
    // theme in force.
    HBITMAP kept = host.system.theme.client.image;
    EXPECT_EQ(theme_load("noimage", &host.system), 0);
    EXPECT_EQ(host.system.theme.client.image, kept) << "a refused theme leaves the old one in force";
    EXPECT_EQ(theme_load("missing", &host.system), 0);

    char title[256], craftsman[256], comment[256];
    // The comment keeps its line break as a bare \n, unlike language texts, which become CR LF.
    folder_get_summary(folder_theme, "good", title, craftsman, comment, &host.system);
    EXPECT_STREQ(title, "Starter theme");
    EXPECT_STREQ(comment, "one \ntwo");
    EXPECT_TRUE(folder_is_valid(folder_theme, "good", &host.system));
    // A name starting with a dot is rejected. The listing test shows that dot folders are also
    // left out of lists.
    EXPECT_FALSE(folder_is_valid(folder_theme, ".hidden", &host.system));
    picture_shutdown(pictures);
}

TEST(HostCharacter, FolderChecksAndView) {
    program_fixture program;
    program.write_character("good");
    program.write_character("nomodel");
    // The nomodel folder loses its model.pmx, so it fails the check below.
    DeleteFileA(program.path("character\\nomodel\\model\\model.pmx").c_str());
    program.write_character("noexport");
    // A library without the engine's exports.
    CopyFileA(MASCOT_EXE, program.path("character\\noexport\\character.dll").c_str(), FALSE);
    host_state host(program);
    std::strcpy(host.system.character, "Good");
    EXPECT_TRUE(folder_is_valid(folder_character, "good", &host.system));
    EXPECT_FALSE(folder_is_valid(folder_character, "nomodel", &host.system));
    EXPECT_FALSE(folder_is_valid(folder_character, "noexport", &host.system));
    EXPECT_FALSE(folder_is_valid(folder_character, "missing", &host.system));
    EXPECT_FALSE(folder_is_valid(folder_character, "", &host.system));
    EXPECT_FALSE(folder_differs_from_current(folder_character, "good", &host.system)) << "Good and good are the same";

    COLORREF background = 0;
    host.system.view.camera_on = 1;
    // character_read_view fills the camera and model values and the background colour from the
    // character, and turns camera_on off.
    ASSERT_EQ(character_read_view("good", &background, &host.system), 1);
    EXPECT_EQ(host.system.view.camera_on, 0) << "overrides are off after a character load";
    EXPECT_FLOAT_EQ(host.system.view.camera[2], -30);
    EXPECT_FLOAT_EQ(host.system.view.model[1], 0);
    EXPECT_EQ(background, RGB(1, 1, 1));

    // Each record_count call adds one and returns 1, so two calls leave COUNT=2 in the character's
    // config.ini. Record kind 9 is refused with 0.
    EXPECT_EQ(character_record(record_count, "good", &host.system), 1);
    EXPECT_EQ(character_record(record_count, "good", &host.system), 1);
    EXPECT_EQ(character_record(record_latest_date, "good", &host.system), 1);
    EXPECT_EQ(character_record(9, "good", &host.system), 0);
    EXPECT_NE(program.read("character\\good\\config.ini").find("COUNT=2"), std::string::npos);
}

TEST(HostModelText, ClickAreas) {
    mascot_model model{};
    model.list_count = 1;
    model.list[0] = 0;
    // Only lines of the form #LABEL:four numbers are kept. The unlabelled line, the three-number
    // line and the line without # are dropped, which leaves FACE and HAND.
    model.area_count[0] = model_areas_parse(
        "#FACE:10,5,10,30\r\n#:1,2,3,4\r\n#BAD:1,2,3\r\nignored\r\n#HAND:40,40,0,60\r\n", model.areas[0]);
    ASSERT_EQ(model.area_count[0], 2);
    char label[256];
    // In this 800 x 600 client, the cases pin FACE's edges. x 341 and 459 hit while 340 and 460
    // miss, and y 36 and 179 hit while 35 and 180 miss.
    SIZE client{800, 600};
    struct {
        int x, y;
        const char* label;
    } cases[] = {
        {400, 100, "FACE"}, {341, 100, "FACE"}, {340, 100, nullptr}, {459, 36, "FACE"},  {460, 100, nullptr},
        {400, 35, nullptr}, {400, 179, "FACE"}, {400, 180, nullptr}, {200, 300, "HAND"}, {600, 300, nullptr},
    };
    for (auto& c : cases) {
        // A hit returns 1 and copies the area's label. The label is compared only when a hit was
        // expected.
        int hit = model_hit_test(&model, {c.x, c.y}, client, label, sizeof label);
        EXPECT_EQ(hit, c.label ? 1 : 0) << c.x << "," << c.y;
        if (hit && c.label) {
            EXPECT_STREQ(label, c.label);
        }
    }
}

TEST(HostCharacter, SwitchingCharactersWhileRunning) {
    ULONG_PTR pictures = picture_startup();
    ASSERT_TRUE(pictures);
    program_fixture program;
    program.write_character("alice");
    program.write_character("bea");
    // Replaces the fixture's model.txt for bea with a camera, a background and a single everyday
    // motion set to LOOP.
    program.write("character\\bea\\model\\model.txt",
                  "@CAMERA:1,2,3,4,5,6\r\n@BACKGROUND:9,8,7\r\n#everyday:LOOP,0\r\n");
    host_state host(program);
    mascot_system& s = host.system;
    // The allocator and callbacks are set up before the renderer and the engine start, which the
    // calls after it rely on.
    gicp_setup(memory_malloci, memory_freei, communication, status);
    std::strcpy(s.character, "alice");
    s.translate = 255;
    ASSERT_EQ(renderer_start(s.render, nullptr, 64, 64, 2, 1), 1);
    // The model is loaded first, then the control is opened, then started; teardown at the end
    // runs these steps in reverse.
    ASSERT_EQ(character_load_model("alice", &s), 1);
    ASSERT_EQ(control_character(control_open, &s), 1);
    ASSERT_EQ(control_character(control_start, &s), 1);
    // camera_on is set so the switch can be seen to clear it.
    s.view.camera_on = 1;

    // Switching to bea returns 1, restarts the engine with bea's single motion, and takes the view
    // from bea's @CAMERA, whose first value is 1.
    EXPECT_EQ(mascot_change(1, nullptr, "bea", &s), 1);
    EXPECT_STREQ(s.character, "bea");
    ASSERT_NE(s.model, nullptr);
    EXPECT_EQ(s.model->list_count, 1) << "everyday plays";
    EXPECT_EQ(s.engine_started, 1);
    EXPECT_EQ(s.view.camera_on, 0) << "overrides are off after a switch";
    EXPECT_FLOAT_EQ(s.view.camera[0], 1);
    // Leaving alice writes its record, COUNT=1. The character switched to gets no [COUNT] section.
    EXPECT_NE(program.read("character\\alice\\config.ini").find("COUNT=1"), std::string::npos)
        << "the record of the character left";
    EXPECT_EQ(program.read("character\\bea\\config.ini").find("[COUNT]"), std::string::npos)
        << "the new one's is untouched";
    // Kind 3 with the same name returns 0.
    EXPECT_EQ(mascot_change(3, nullptr, "bea", &s), 0);

    control_character(control_stop, &s);
    control_character(control_close, &s);
    character_release_model(&s);
    renderer_end(s.render);
    picture_shutdown(pictures);
}

TEST(HostMenu, ItemsFollowTheStateAndTheLanguage) {
    program_fixture program;
    host_state host(program);
    std::strcpy(host.system.language, "english.xml");
    // Each item's dwItemData points to its menu_item record. Kind 1 items report their text, and
    // every other kind is shown as "-".
    auto texts = [](HMENU menu) {
        std::vector<std::string> out;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_DATA;
            GetMenuItemInfoW(menu, static_cast<UINT>(i), TRUE, &info);
            auto* item = reinterpret_cast<menu_item*>(info.dwItemData);
            out.push_back(item && item->kind == 1 ? item->text : "-");
        }
        return out;
    };
    // The default state gives eight items, two of them separators, with texts from english.xml.
    HMENU menu = popup_menu_build(&host.system);
    EXPECT_EQ(texts(menu), (std::vector<std::string>{"Settings...", "Help", "Show the input window", "-", "Stand by",
                                                     "Exit", "-", "Close this menu"}));
    popup_menu_release(menu);
    // force_exit adds a Force Exit item, which makes nine items, and standby turns Stand by into
    // Wake up.
    host.system.force_exit = 1;
    host.system.standby = 1;
    menu = popup_menu_build(&host.system);
    auto with_force = texts(menu);
    ASSERT_EQ(with_force.size(), 9u);
    EXPECT_EQ(with_force[4], "Wake up");
    EXPECT_EQ(with_force[6], "Force Exit");
    EXPECT_EQ(GetMenuItemID(menu, 8), 7u) << "the last item has number 7 with Force Exit";
    popup_menu_release(menu);
    // Both builds allocate item records, and popup_menu_release must free each one, leaving no
    // live allocation.
    EXPECT_EQ(memory_live_count(), 0u) << "every item record released";
}

TEST(HostStatusWindow, LinesStayAboutEightSeconds) {
    program_fixture program;
    host_state host(program);
    host.system.status_x = -1;
    host.system.status_window_on = 0;  // hidden, yet lines still come and go
    host.system.text_color = 65280;
    // The window is created hidden, because status_window_on is 0. A second create fails while it
    // exists.
    HWND window = status_window_create(9, &host.system);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsWindowVisible(window));
    EXPECT_EQ(status_window_create(9, &host.system), nullptr) << "only one status window";
    // The first line is added at about 0 s and the second at about 1 s. At about 8.6 s only the
    // first is gone, and at about 9.8 s both are. Each line therefore lasts between 7.6 and 8.6
    // seconds.
    status_window_add(window, "Loading theme...");
    Sleep(1000);
    status_window_add(window, "\xE5\xAE\x8C\xE4\xBA\x86");  // 完了
    EXPECT_EQ(status_window_line_count(window), 2);
    Sleep(7600);
    EXPECT_EQ(status_window_line_count(window), 1) << "the first line has gone, the second not yet";
    Sleep(1200);
    EXPECT_EQ(status_window_line_count(window), 0);
    status_window_close(window);
    // After close, mascot_status_window reports no window, so a new one may be created.
    EXPECT_EQ(mascot_status_window(), nullptr);
}

TEST(HostCharacter, ListingFoldersWithIcons) {
    ULONG_PTR pictures = picture_startup();
    ASSERT_TRUE(pictures);
    InitCommonControls();
    program_fixture program;
    program.write_character("alice");
    program.write_character("bea");
    // The .hidden folder and noicon, which has its icon.bmp deleted, must both be left out of the
    // list.
    program.write_character(".hidden");
    program.write_character("noicon");
    DeleteFileA(program.path("character\\noicon\\icon.bmp").c_str());
    host_state host(program);
    // A parentless popup list view is enough for folder_list to fill.
    HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_ICON | LVS_SINGLESEL, 0, 0, 300, 200, nullptr,
                                nullptr, nullptr, nullptr);
    ASSERT_EQ(folder_list(folder_character, list, &host.system), 1);
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 2)
        << "alice and bea; not the dot folder, not the one without icon";
    char selected[260];
    EXPECT_EQ(folder_list_get_selected(list, selected, sizeof selected), 0) << "nothing selected yet";
    // "BEA" selects bea regardless of case, and the selected name comes back as the folder's own
    // spelling.
    EXPECT_EQ(folder_list_select(list, "BEA"), 1);
    ASSERT_EQ(folder_list_get_selected(list, selected, sizeof selected), 1);
    EXPECT_STREQ(selected, "bea");
    EXPECT_EQ(folder_list_select(list, "nobody"), 0);
    // A null buffer returns 0.
    EXPECT_EQ(folder_list_get_selected(list, nullptr, 0), 0);
    DestroyWindow(list);
    picture_shutdown(pictures);
}

TEST(HostTimers, NoticesOfTheUsersHabits) {
    mascot_system s{};
    // healthcare_frequency 0 gives a 7200 second interval. The notice comes at 7200 with
    // <hour>2</hour>, and not at 7199 or 7201.
    s.healthcare = 1;
    s.healthcare_frequency = 0;
    s.tweet_countdown = -1;
    second_tick_readings r;
    // Every tick reuses the same readings r, so the cpu and memory values set in later sections
    // stay in force until they are changed.
    auto tick = [&](DWORD seconds) {
        r.clock_ms = seconds * 1000;
        return second_tick(&s, r);
    };
    // Usage time: only on a multiple of the interval.
    EXPECT_EQ(tick(7199).parameter, nullptr);
    auto health = tick(7200);
    ASSERT_NE(health.parameter, nullptr);
    EXPECT_STREQ(health.parameter, "HEALTHCARE");
    EXPECT_EQ(health.data, "<hour>2</hour>");
    EXPECT_EQ(tick(7201).parameter, nullptr);

    // Tweets: TALKFREQUENCY 0, TALKDIFFERENCE 0 gives gaps of 242 to 360 seconds.
    s.healthcare = 0;
    s.talk = 1;
    s.talk_frequency = 0;
    s.talk_difference = 0;
    s.tweet_countdown = -1;
    // A fixed seed keeps the gaps repeatable. 20000 seconds holds at least 55 tweets at the
    // longest gap, and the gap between each pair of consecutive TWEETs is measured.
    random_seed(77);
    int last = -1, shortest = 1 << 30, longest = 0;
    for (int second = 0; second < 20000; ++second) {
        auto n = tick(static_cast<DWORD>(second) + 1);
        if (n.parameter && std::strcmp(n.parameter, "TWEET") == 0) {
            if (last >= 0) {
                shortest = std::min(shortest, second - last);
                longest = std::max(longest, second - last);
            }
            last = second;
        }
    }
    EXPECT_GE(shortest, 242);
    EXPECT_LE(longest, 360);
    // TALKFREQUENCY 9 is outside the table, so tweet_due says no and loads no countdown.
    s.talk_frequency = 9;
    s.tweet_countdown = -1;
    EXPECT_FALSE(tweet_due(&s));
    EXPECT_EQ(s.tweet_countdown, -1) << "outside the table nothing is loaded";
    s.talk = 0;

    // Processor load above 90 with CPUQUALITY 1: at the 10th second, then at the 300th.
    s.cpu = 1;
    s.cpu_quality = 1;
    r.cpu_known = true;
    r.cpu_percent = 95;
    std::vector<int> notices;
    // Ticks from second 1 onward all read 95 percent, so high_load_seconds reaches the 10th second
    // for the first notice, and then 300 for the next.
    for (int second = 1; second <= 305; ++second)
        if (tick(static_cast<DWORD>(second)).parameter) notices.push_back(second);
    EXPECT_EQ(notices, (std::vector<int>{10, 300}));
    // One reading at 50 percent sets the high-load count back to 0.
    r.cpu_percent = 50;
    tick(1);
    EXPECT_EQ(s.high_load_seconds, 0);
    s.cpu = 0;

    // Memory: one notice per rise above the threshold (90 for MEMORYQUALITY 0).
    s.memory = 1;
    s.memory_quality = 0;
    r.memory_known = true;
    r.memory_total = 100;
    std::vector<std::string> memory;
    // Used over total gives a percent. 91 is a rise above 90 and gives a notice. 95 stays above
    // and gives none. 89 falls below, so 92 counts as a new rise.
    for (double used : {85.0, 91.0, 95.0, 89.0, 92.0}) {
        r.memory_used = used;
        auto n = tick(1);
        memory.push_back(n.parameter ? n.data : "-");
    }
    EXPECT_EQ(memory, (std::vector<std::string>{"-", "<device>MEMORY</device>", "-", "-", "<device>MEMORY</device>"}));

    // The screen saver from 10:00:00 to 10:25:30: 25 minutes away.
    EXPECT_EQ(screen_saver_step(s.timers, true, 36000000), -1);
    EXPECT_EQ(screen_saver_step(s.timers, true, 36500000), -1);
    EXPECT_EQ(screen_saver_step(s.timers, false, 36000000 + 25 * 60000 + 30000), 25);
    // A stop with no saver running since the last stop returns -1.
    EXPECT_EQ(screen_saver_step(s.timers, false, 40000000), -1);
}
