// The interface speaks one language at a time: every text the host asks the
// language files for is in both shipped files (and the Japanese one is not the
// English one left over); the status lines, the GICP dialogs and the settings
// dialog's own texts follow the language.  Also the status window's life with
// its lines and the spinner's font.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "mascot_data_language.h"
#include "mascot_export.h"
#include "mascot_sheet.h"
#include "mascot_sheet_gicp.h"
#include "mascot_window_status.h"
#include "program_fixture.h"

namespace {

struct host_state {
    mascot_system system{};
    host_state(const program_fixture& program, const char* language) {
        system.tweet_countdown = -1;
        system.instance = GetModuleHandleW(nullptr);
        system.status_x = -1;
        system.text_color = 65280;
        std::strcpy(system.program_folder, program.folder.c_str());
        std::strcpy(system.language, language);
        mascot_export_attach(&system);
        language_load(language, &system);
    }
    ~host_state() { mascot_export_attach(nullptr); }
};

std::string text_of(int group, int number, const mascot_system* s, bool* found) {
    char text[1024];
    *found = language_get_text(group, number, text, sizeof text, s) != 0;
    return text;
}

std::wstring wide(const char* utf8) {
    wchar_t text[1024] = {};
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text, 1024);
    return text;
}

std::wstring window_text(HWND window) {
    wchar_t text[512] = {};
    GetWindowTextW(window, text, 512);
    return text;
}

}  // namespace

// Texts that are no control of a page: the host asks for them by number.
TEST(InterfaceLanguage, EveryTextTheHostAsksForIsInBothFiles) {
    program_fixture program;
    host_state english(program, "english.xml"), japanese(program, "japanese.xml");
    std::vector<std::pair<int, int>> asked;
    for (int n = language_text_stage_system; n <= language_text_stage_model_release; ++n)
        asked.push_back({language_group_dialog_main, n});
    for (int n : {3, 1101, 1102, 1103, 1104, 1105, 1106, 1107, 1108, 1109, 1110})
        asked.push_back({language_group_dialog_main, n});
    for (int n : std::initializer_list<int>{language_text_sheet_caption, language_text_language_page,
                                            language_text_language_question,
                  language_text_language_question_caption, language_text_view_model, language_text_view_camera,
                  language_text_view_near_far, language_text_gicp_record_caption, language_text_gicp_request,
                  language_text_gicp_status, language_text_gicp_reply, language_text_gicp_close,
                  language_text_gicp_tester_caption, language_text_gicp_send, language_text_credits, 21001, 21002,
                  21003, 31001, 31002, 31003, 41001, 41002})
        asked.push_back({language_group_dialog_sheet, n});
    for (int n : {1, 2, 3, 104, 204, 105, 205, 1000}) asked.push_back({language_group_menu_main, n});
    for (int n = 1; n <= 5; ++n) asked.push_back({language_group_labels, n});
    for (int group = 4098; group <= 4110; ++group)
        if (group != 4108) asked.push_back({group, 0});  // every page's label (no page uses "theme2")
    asked.push_back({4110, 4203});                      // the version page's link
    for (auto [group, number] : asked) {
        SCOPED_TRACE(std::to_string(group) + "/" + std::to_string(number));
        bool in_english = false, in_japanese = false;
        std::string e = text_of(group, number, &english.system, &in_english);
        std::string j = text_of(group, number, &japanese.system, &in_japanese);
        EXPECT_TRUE(in_english) << "missing in english.xml";
        EXPECT_TRUE(in_japanese) << "missing in japanese.xml";
        if (in_english && in_japanese) EXPECT_NE(e, j) << "English in the Japanese file";
    }
}

// The start-up's lines come in the interface's language.
TEST(InterfaceLanguage, StatusLinesSpeakTheLanguage) {
    program_fixture program;
    host_state host(program, "japanese.xml");
    host.system.status_window_on = 0;
    host.system.status_window = status_window_create(9, &host.system);
    ASSERT_NE(host.system.status_window, nullptr);
    status_window_add_stage(&host.system, language_text_stage_theme);
    HWND list = GetDlgItem(host.system.status_window, 1);
    wchar_t line[256] = {};
    LVITEMW item{};
    item.pszText = line;
    item.cchTextMax = 256;
    SendMessageW(list, LVM_GETITEMTEXTW, 0, reinterpret_cast<LPARAM>(&item));
    EXPECT_EQ(std::wstring(line), L"テーマを読み込んでいます...");
    status_window_close(host.system.status_window);
}

namespace {

struct dialog_look {
    std::wstring caption;
    std::vector<std::wstring> texts;  // of the controls asked for
};

struct dialog_watch {
    const wchar_t* const* captions;  // either may appear
    std::vector<int> controls;
    dialog_look seen;
};
dialog_watch* watching = nullptr;

// Reads the modal dialog that opened on this thread and closes it.
void CALLBACK read_and_close(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND dialog = nullptr;
    for (const wchar_t* const* c = watching->captions; *c && !dialog; ++c) dialog = FindWindowW(L"#32770", *c);
    if (!dialog) return;
    watching->seen.caption = window_text(dialog);
    for (int control : watching->controls) watching->seen.texts.push_back(window_text(GetDlgItem(dialog, control)));
    EndDialog(dialog, IDCANCEL);
}

}  // namespace

// The "GICP Tester" and "GICP Log" dialogs in each language.
TEST(InterfaceLanguage, GicpDialogsSpeakTheLanguage) {
    const wchar_t* captions[] = {L"GICP Tester", L"GICP テスター", L"GICP Log", L"GICP ログ", nullptr};
    const struct {
        const char* language;
        std::vector<std::wstring> tester, record;
    } cases[] = {
        {"english.xml",
         {L"GICP Tester", L"EXECUTION DATA", L"SEND", L"STATUS", L"RETURN DATA", L"Cancel"},
         {L"GICP Log", L"EXECUTION DATA", L"STATUS", L"RETURN DATA", L"Cancel"}},
        {"japanese.xml",
         {L"GICP テスター", L"送信データ", L"送信", L"結果", L"返信データ", L"閉じる"},
         {L"GICP ログ", L"送信データ", L"結果", L"返信データ", L"閉じる"}},
    };
    InitCommonControls();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        program_fixture program;
        host_state host(program, c.language);
        dialog_watch watch{captions, {9515, 1762, 9516, 9517, IDCANCEL}, {}};
        watching = &watch;
        SetTimer(nullptr, 0, 300, read_and_close);
        gicp_tester_open(nullptr, &host.system);
        std::vector<std::wstring> tester{watch.seen.caption};
        tester.insert(tester.end(), watch.seen.texts.begin(), watch.seen.texts.end());
        EXPECT_EQ(tester, c.tester);

        // One record in the log, listed, then opened.
        program.write("gicp.log",
                      "#BEGIN-----\r\r\n$10:00:01\r\r\n<gicp><master><place>MASCOT</place></master><follower><place>"
                      "CHARACTER</place></follower><witchcraft><class>NOTICE</class><order>EXECUTION</order>"
                      "</witchcraft></gicp>\r\r\n#PARTITION-----\r\r\n$TRUE\r\r\n<reply/>\r\r\n#END-----\r\r\n");
        HWND list = CreateWindowExW(0, WC_LISTVIEWW, L"", WS_POPUP | LVS_REPORT, 0, 0, 300, 200, nullptr, nullptr,
                                    nullptr, nullptr);
        ASSERT_NE(list, nullptr);
        gicp_list_prepare(list, &host.system);
        gicp_list_fill(list, program.folder.c_str());
        ASSERT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), 1);
        dialog_watch record_watch{captions, {9501, 9505, 9503, IDCANCEL}, {}};
        watching = &record_watch;
        SetTimer(nullptr, 0, 300, read_and_close);
        gicp_list_show_record(nullptr, list, 0, &host.system);
        std::vector<std::wstring> record{record_watch.seen.caption};
        record.insert(record.end(), record_watch.seen.texts.begin(), record_watch.seen.texts.end());
        EXPECT_EQ(record, c.record);
        gicp_list_clear(list);
        DestroyWindow(list);
        watching = nullptr;
    }
}

// The status window shows while it has lines: with the last line the window
// and its spinner go (no spinner keeps turning in the corner after the
// start), and a new line brings them back.
TEST(StatusWindow, GoesWithItsLastLine) {
    program_fixture program;
    host_state host(program, "english.xml");
    host.system.status_window_on = 1;
    HWND window = status_window_create(9, &host.system);
    ASSERT_NE(window, nullptr);
    status_window_add(window, "Loading theme...");
    auto visible_within = [window](DWORD milliseconds, bool wanted) {
        for (DWORD waited = 0; waited <= milliseconds; waited += 100) {
            if ((IsWindowVisible(window) != FALSE) == wanted) return true;
            Sleep(100);
        }
        return false;
    };
    EXPECT_TRUE(visible_within(2000, true)) << "shown with its line";
    EXPECT_TRUE(visible_within(12000, false)) << "gone with the last line";
    EXPECT_EQ(status_window_line_count(window), 0);
    status_window_add(window, "A plug-in's line");
    EXPECT_TRUE(visible_within(2000, true)) << "a new line brings it back";
    status_window_show(window, false);
    EXPECT_TRUE(visible_within(2000, false)) << "STATUSWINDOW off hides it, lines or not";
    status_window_show(window, true);
    EXPECT_TRUE(visible_within(2000, true));
    status_window_close(window);
}

// The spinner's frames end in a bar that turns: "|", "/", "-", "\\".  Written
// in a font, the backslash drew as the yen sign in the Japanese interface
// (every face a Japanese system substitutes has the yen sign there), so the
// spinner draws its frames itself: the bar of each frame must lean its way.
TEST(StatusWindow, TheSpinnerTurnsItsBarInEveryLocale) {
    const int width = 80, height = 30;
    auto ink = [&](const wchar_t* frame, double factor) {
        HDC screen = GetDC(nullptr);
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
        HGDIOBJ old = SelectObject(dc, bitmap);
        RECT all{0, 0, width, height};
        FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        status_window_draw_spinner(dc, RECT{0, 0, width, static_cast<LONG>(15 * factor)}, frame, factor,
                                   RGB(0, 255, 0));
        std::vector<char> pixels(width * height);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[y * width + x] = GetPixel(dc, x, y) != RGB(255, 255, 255);
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(nullptr, screen);
        return pixels;
    };
    // The ink's extent and how far its bottom third stands right of its top third.
    struct shape {
        int left = width, right = -1, top = height, bottom = -1;
        double lean = 0;
    };
    auto shape_of = [&](const std::vector<char>& pixels) {
        shape s;
        for (int i = 0; i < width * height; ++i)
            if (pixels[i]) {
                s.left = std::min(s.left, i % width), s.right = std::max(s.right, i % width);
                s.top = std::min(s.top, i / width), s.bottom = std::max(s.bottom, i / width);
            }
        auto centre = [&](int from, int to) {
            double sum = 0, count = 0;
            for (int y = from; y <= to; ++y)
                for (int x = 0; x < width; ++x)
                    if (pixels[y * width + x]) sum += x, ++count;
            return count ? sum / count : 0.0;
        };
        int third = (s.bottom - s.top + 1) / 3;
        if (third > 0) s.lean = centre(s.bottom - third + 1, s.bottom) - centre(s.top, s.top + third - 1);
        return s;
    };
    for (double factor : {1.0, 2.0}) {
        SCOPED_TRACE(factor);
        shape upright = shape_of(ink(L"|", factor)), forward = shape_of(ink(L"/", factor)),
              flat = shape_of(ink(L"-", factor)), back = shape_of(ink(L"\\", factor));
        EXPECT_GT(upright.bottom - upright.top, 6 * factor) << "| stands";
        EXPECT_NEAR(upright.lean, 0, 1);
        EXPECT_LT(forward.lean, -3 * factor) << "/ leans right";
        EXPECT_GT(back.lean, 3 * factor) << "\\ leans left (a yen sign stands upright)";
        EXPECT_LE(flat.bottom - flat.top, 2 * factor + 1) << "- lies";
        EXPECT_GT(flat.right - flat.left, 6 * factor);
        // "...\\": three dots left of the bar.
        std::vector<char> frame_ink = ink(L"...\\", factor);
        shape frame = shape_of(frame_ink);
        int shift = frame.right - back.right;
        EXPECT_GE(shift, static_cast<int>(3 * 6 * factor) - 1) << "the bar after three cells";
        int dots = 0;
        for (int i = 0; i < width * height; ++i) dots += frame_ink[i] && i % width < shift;
        EXPECT_GE(dots, 3) << "the dots";
    }
}

namespace {

struct version_look {
    mascot_system* system;
    std::wstring caption, line, link;
};
version_look* looking = nullptr;

BOOL CALLBACK find_version_page(HWND child, LPARAM l) {
    auto* found = reinterpret_cast<HWND*>(l);
    if (GetDlgItem(child, 4202) && GetDlgItem(child, 4203)) {
        *found = child;
        return FALSE;
    }
    return TRUE;
}

void CALLBACK read_version_and_close(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND dialog = looking->system->settings_window;
    if (!dialog) return;
    looking->caption = window_text(dialog);
    HWND page = nullptr;
    EnumChildWindows(dialog, find_version_page, reinterpret_cast<LPARAM>(&page));
    if (page) {
        looking->line = window_text(GetDlgItem(page, 4202));
        looking->link = window_text(GetDlgItem(page, 4203));
    }
    EndDialog(dialog, IDOK);
}

}  // namespace

// The settings dialog's title and the version page: the build's number and
// commit from the version resource, and a link to the guide in the language.
TEST(InterfaceLanguage, SettingsTitleAndVersionPage) {
    const struct {
        const char* language;
        const wchar_t* caption;
        const char* link;
    } cases[] = {{"english.xml", L"Settings", "Help: help.html in the program folder"},
                 {"japanese.xml", L"設定", "ヘルプ：プログラムのフォルダーの help.html"}};
    InitCommonControls();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        program_fixture program;
        host_state host(program, c.language);
        host.system.sheet_x = -1;
        version_look look{&host.system, {}, {}, {}};
        looking = &look;
        SetTimer(nullptr, 0, 400, read_version_and_close);
        ASSERT_EQ(settings_open(nullptr, 16, &host.system), 1);
        looking = nullptr;
        EXPECT_EQ(look.caption, c.caption);
        EXPECT_EQ(look.link, wide(c.link));
        // "Nivo Mascot(beta) build 812 (mascot 0c170e9ab) 64bit": a real number and commit.
        std::size_t build = look.line.find(L"(beta) build ");
        ASSERT_NE(build, std::wstring::npos) << std::string(look.line.begin(), look.line.end());
        int number = _wtoi(look.line.c_str() + build + 13);
        EXPECT_GT(number, 0) << "the build's number";
        std::size_t commit = look.line.find(L"(mascot ", build);
        ASSERT_NE(commit, std::wstring::npos);
        std::wstring hash = look.line.substr(commit + 8, 9);
        EXPECT_EQ(hash.find_first_not_of(L"0123456789abcdef"), std::wstring::npos) << "the commit";
        EXPECT_NE(look.line.find(L") 64bit"), std::wstring::npos);
    }
}

