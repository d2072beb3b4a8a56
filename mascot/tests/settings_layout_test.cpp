// The settings dialog in this process: every text of every page, in English
// and in Japanese, fits its control as drawn with the control's own font; the
// GICP log reader and the record dialog's parts; the slider read-outs.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mascot_control_character.h"
#include "mascot_data_language.h"
#include "mascot_export.h"
#include "mascot_sheet.h"
#include "mascot_sheet_gicp.h"
#include "program_fixture.h"

namespace {

// Fills the host state that the settings dialog reads and attaches it to the exported entry points
// before loading the chosen language file into it; the destructor detaches it again, so nothing
// reaches this object after the test.
struct host_state {
    mascot_system system{};
    explicit host_state(const program_fixture& program, const char* language) {
        system.tweet_countdown = -1;
        system.sheet_x = -1;
        system.translate = 255;
        system.antialiasing_size = 1;
        system.dm_time = system.sm_time = system.em_time = 2;
        system.instance = GetModuleHandleW(nullptr);
        std::strcpy(system.program_folder, program.folder.c_str());
        std::strcpy(system.language, language);
        mascot_export_attach(&system);
        language_load(language, &system);
    }
    ~host_state() { mascot_export_attach(nullptr); }
};

// Holds one text that does not fit: needed and available are heights when the control wraps its
// text, and widths when it does not.
struct misfit {
    int page, control;
    std::wstring text;
    LONG needed, available;
};

// Carries the dialog and the collected pages through the LPARAM of EnumChildWindows, whose
// callback has no other way to reach the test's data.
struct page_search {
    HWND dialog;
    std::vector<HWND> pages;
};

// EnumChildWindows visits every descendant, so the GetParent check keeps only direct children of
// the dialog whose class is the dialog class "#32770". These are the pages, in the order the
// enumeration meets them, and that order gives the page indexes in the reports.
std::vector<HWND> pages_of(HWND dialog) {
    page_search search{dialog, {}};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<page_search*>(l);
            // Sixteen characters hold "#32770" with room to spare; a longer class name is cut and
            // cannot match.
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (GetParent(child) == s->dialog && std::wcscmp(name, L"#32770") == 0) s->pages.push_back(child);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.pages;
}

// Every static text, push button, check box and radio button with text: the
// text drawn with the control's font must fit the room the control gives it.
int measure_page(HWND page, int page_index, std::vector<misfit>& misfits, std::vector<std::wstring>& measured_texts) {
    int measured = 0;
    // GW_CHILD and GW_HWNDNEXT walk only the page's direct children, so controls inside a nested
    // dialog are not measured here.
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        bool is_static = _wcsicmp(name, L"Static") == 0, is_button = _wcsicmp(name, L"Button") == 0;
        // Only statics and buttons are checked; edits, sliders, lists and other classes are
        // skipped.
        if (!is_static && !is_button) continue;
        LONG style = GetWindowLongW(child, GWL_STYLE);
        // Owner-drawn statics and buttons are skipped, because their owner draws them and the text
        // measured here says nothing about their look.
        if (is_static && (style & SS_TYPEMASK) == SS_OWNERDRAW) continue;
        LONG kind = style & BS_TYPEMASK;
        if (is_button && kind == BS_OWNERDRAW) continue;
        wchar_t text[512] = {};
        GetWindowTextW(child, text, 512);
        // Empty texts are skipped, and so are controls that are hidden while their page is shown.
        // When the page itself is hidden, as every page but the current one is, IsWindowVisible is
        // false for all of its controls, so they are still measured.
        if (!text[0] || (!IsWindowVisible(child) && IsWindowVisible(page))) continue;
        RECT room;
        GetClientRect(child, &room);
        HDC dc = GetDC(child);
        // The text is measured with the font the control draws with; the DC's old font is put back
        // before the DC is released.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        bool box = is_button && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                                 kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE);
        bool group = is_button && kind == BS_GROUPBOX;
        bool push = is_button && !box && !group;
        LONG available = room.right - room.left;
        // A check box or radio button loses the width of its box plus a 4-pixel gap. For example,
        // a 120-pixel control with a 13-pixel check metric leaves 103 pixels for its text.
        if (box) available -= GetSystemMetrics(SM_CXMENUCHECK) + 4;  // the box and its gap
        // Push buttons and group boxes lose 8 pixels for their frame and padding.
        if (push || group) available -= 8;                           // frame and padding
        // Plain statics (the left, centre and right styles, whose type values are at most
        // SS_RIGHT) wrap their text, as do buttons with BS_MULTILINE. Every other control is
        // measured as one line.
        bool wraps = (is_static && (style & SS_TYPEMASK) <= SS_RIGHT && !(style & SS_LEFTNOWORDWRAP)) ||
                     (is_button && (style & BS_MULTILINE));
        // With DT_CALCRECT and a preset width, a wrapping text keeps that width and gets its
        // height in bottom, while a single line gets its own width in right.
        RECT need{0, 0, available, 0};
        DrawTextW(dc, text, -1, &need, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        // Ordinary controls get one pixel of slack in height, and group boxes are checked only for
        // width, since their caption sits on the frame.
        LONG height_room = room.bottom - room.top + (group ? 0 : 1);
        ++measured;
        measured_texts.push_back(text);
        // A wrapping text can also fail on width when one word is longer than the room, but the
        // report then shows the heights.
        bool fits = need.right <= available && (group || need.bottom <= height_room);
        if (!fits)
            misfits.push_back({page_index, GetDlgCtrlID(child), text, wraps ? need.bottom : need.right,
                               wraps ? height_room : available});
    }
    return measured;
}

// Results of one measuring run. A thread timer's callback receives no user data, so it reaches
// this struct through the global pointer below, which is set only while the dialog runs.
struct fit_run {
    mascot_system* system;
    std::vector<misfit> english, japanese;
    std::vector<std::wstring> tree_labels;
    std::vector<std::wstring> texts;  // every text measured, both languages
    int pages = 0;
    int measured_english = 0, measured_japanese = 0;
};
fit_run* running = nullptr;

// Runs once from the modal dialog's message loop. It measures every page in English, switches the
// host to Japanese and has the dialog apply it, measures the same page windows again, and ends the
// dialog so that settings_open returns.
void CALLBACK measure_and_close(HWND, UINT, UINT_PTR timer, DWORD) {
    // The timer is killed first; otherwise it would fire again every 300 ms while the measuring
    // runs.
    KillTimer(nullptr, timer);
    HWND dialog = running->system->settings_window;
    // With no dialog open the run ends here. Nothing is measured and the page count check fails.
    if (!dialog) return;
    std::vector<HWND> pages = pages_of(dialog);
    running->pages = static_cast<int>(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        running->measured_english += measure_page(pages[i], static_cast<int>(i), running->english, running->texts);
    // Both the language name and the loaded texts change before the dialog is told to apply them.
    // The pages found before are reused, so the Japanese pass relies on the apply keeping the same
    // page windows.
    std::strcpy(running->system->language, "japanese.xml");
    language_load("japanese.xml", running->system);
    SendMessageW(dialog, WM_COMMAND, settings_command_apply_language, 0);
    for (std::size_t i = 0; i < pages.size(); ++i)
        running->measured_japanese += measure_page(pages[i], static_cast<int>(i), running->japanese, running->texts);
    EndDialog(dialog, IDOK);
}

// Builds one report line per misfit. The text is converted to UTF-8 into a 512-byte buffer, and
// the last byte is kept free for the terminating zero.
std::string describe(const std::vector<misfit>& misfits) {
    std::string out;
    for (const misfit& m : misfits) {
        char line[256];
        std::snprintf(line, sizeof line, "page %d control %d needs %ld has %ld: ", m.page, m.control, m.needed,
                      m.available);
        out += line;
        char text[512] = {};
        WideCharToMultiByte(CP_UTF8, 0, m.text.c_str(), -1, text, sizeof text - 1, nullptr, nullptr);
        out += text;
        out += "\n";
    }
    return out;
}

}  // namespace

namespace {

// Points the global at this run and arms a 300 ms thread timer, then opens the dialog modally;
// settings_open returns only after the timer's callback has ended the dialog.
void expect_every_text_fits() {
    program_fixture program;
    host_state host(program, "english.xml");
    fit_run run{&host.system, {}, {}, {}, {}, 0, 0, 0};
    running = &run;
    // A timer with no window is a thread timer, so its callback is dispatched by whatever message
    // loop runs on this thread, here the dialog's own.
    SetTimer(nullptr, 0, 300, measure_and_close);
    ASSERT_EQ(settings_open(nullptr, 1, &host.system), 1);
    running = nullptr;
    EXPECT_EQ(run.pages, 13) << "twelve pages and the page for the newer settings";
    EXPECT_GT(run.measured_english, 60) << "texts of every page were measured";
    // Equal counts mean the same controls carry text in both languages.
    EXPECT_EQ(run.measured_japanese, run.measured_english);
    // The newer settings' controls on the last page are among the measured.
    for (const wchar_t* text :
         {L"Move the mouth with the talk (lip sync)", L"Eyes and head follow the mouse cursor", L"Strength",
          L"Stay in front of fullscreen programs", L"Software", L"セリフに合わせて口を動かす（リップシンク）",
          L"目と頭がマウスカーソルを追う", L"強さ", L"全画面のプログラムの前にも表示する", L"ソフトウェア"})
        EXPECT_NE(std::find(run.texts.begin(), run.texts.end(), text), run.texts.end())
            << describe({{0, 0, text, 0, 0}}) << "was not measured (of " << run.texts.size() << ")";
    EXPECT_TRUE(run.english.empty()) << describe(run.english);
    EXPECT_TRUE(run.japanese.empty()) << describe(run.japanese);
    // Closing the dialog must also clear the host's handle to it.
    EXPECT_EQ(host.system.settings_window, nullptr);
}

}  // namespace

TEST(SettingsLayout, EveryTextFitsItsControlInBothLanguages) {
    char dpi[16] = {};
    // The variable is set only in the copy of this test that was started in a new process at a
    // chosen DPI.
    bool at_system_dpi = GetEnvironmentVariableA(system_dpi_variable, dpi, sizeof dpi) != 0;
    if (at_system_dpi) {
        // The run in a new process, started at 150% scaling.
        HDC screen = GetDC(nullptr);
        int logical = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        // The copy first checks that the screen really has the DPI from the registry; otherwise it
        // would measure at the wrong scale and prove nothing.
        ASSERT_EQ(logical, std::atoi(dpi)) << "the system did not take the registry's DPI";
    }
    expect_every_text_fits();
    // The copy starts no further copies, and a failure at 96 DPI is reported without also running
    // at 144.
    if (at_system_dpi || HasFailure()) return;
    // The same at 144 DPI, where fonts and dialog units grow by half and
    // rounding can cut a text that fitted at 96.
    DWORD previous = system_dpi_set(144);
    DWORD code =
        run_test_in_new_process("SettingsLayout.EveryTextFitsItsControlInBothLanguages", system_dpi_variable, "144");
    system_dpi_set(previous);
    EXPECT_EQ(code, 0u) << "the run at 144 DPI failed (its output is above)";
}

namespace {

// ---- Every control inside its page ---------------------------------------

struct outside {
    // A control that leaves its room. The rect and the room are in page client coordinates for
    // controls, and in screen coordinates for pages and buttons.
    std::string where;
    int control;
    RECT rect, room;
};

std::string describe(const std::vector<outside>& faults) {
    std::string out;
    for (const outside& f : faults) {
        char line[256];
        std::snprintf(line, sizeof line, "%s: control %d at (%ld,%ld)-(%ld,%ld) outside (%ld,%ld)-(%ld,%ld)\n",
                      f.where.c_str(), f.control, f.rect.left, f.rect.top, f.rect.right, f.rect.bottom, f.room.left,
                      f.room.top, f.room.right, f.room.bottom);
        out += line;
    }
    return out;
}

// Right and bottom of a RECT lie just outside it, so a control whose right edge equals the room's
// right edge still counts as inside.
bool inside(const RECT& r, const RECT& room) {
    return r.left >= room.left && r.top >= room.top && r.right <= room.right && r.bottom <= room.bottom;
}

// Screen coordinates of the window; the rect stays zero when GetWindowRect fails.
RECT screen_rect(HWND window) {
    RECT r{};
    GetWindowRect(window, &r);
    return r;
}

// Every visible control of the page lies inside the page's client area.
int walk_page(HWND page, const std::string& where, std::vector<outside>& faults) {
    RECT room;
    GetClientRect(page, &room);
    int walked = 0;
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // The WS_VISIBLE bit is read instead of IsWindowVisible, so controls on pages that are not
        // shown are walked too.
        if (!(GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE)) continue;
        RECT r = screen_rect(child);
        // Mapping both corners from the screen to the page gives the control's rect in the same
        // client coordinates as the room.
        MapWindowPoints(nullptr, page, reinterpret_cast<POINT*>(&r), 2);
        ++walked;
        if (!inside(r, room)) faults.push_back({where, GetDlgCtrlID(child), r, room});
    }
    return walked;
}

// A page lies inside the room its window gives it and leaves the buttons free.
void page_in_room(HWND page, const RECT& room, const std::vector<HWND>& buttons, const std::string& where,
                  std::vector<outside>& faults) {
    RECT r = screen_rect(page);
    if (!inside(r, room)) faults.push_back({where + " (the page itself)", GetDlgCtrlID(page), r, room});
    for (HWND button : buttons) {
        RECT b = screen_rect(button), common;
        // Only visible buttons are checked, and any shared pixel with the page counts as covering
        // the button.
        if (IsWindowVisible(button) && IntersectRect(&common, &r, &b))
            faults.push_back({where + " (the page over a button)", GetDlgCtrlID(button), b, r});
    }
}

// Results of one walk, shared with the timer callbacks through the global pointer below, as with
// the measuring run.
struct walk_run {
    mascot_system* system;
    std::vector<outside> faults;
    std::vector<misfit> engine_misfits;
    int host_pages = 0, engine_pages = 0, controls = 0;
};
walk_run* walking = nullptr;

// The dialog's client area is mapped to the screen so that it can be compared with the pages'
// screen rects. The buttons that must stay free are the dialog's OK button and its control 1001.
void walk_host(HWND dialog, const char* language) {
    RECT client;
    GetClientRect(dialog, &client);
    MapWindowPoints(dialog, nullptr, reinterpret_cast<POINT*>(&client), 2);
    std::vector<HWND> pages = pages_of(dialog);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string where = std::string("settings ") + language + " page " + std::to_string(i);
        page_in_room(pages[i], client, {GetDlgItem(dialog, IDOK), GetDlgItem(dialog, 1001)}, where, walking->faults);
        walking->controls += walk_page(pages[i], where, walking->faults);
        ++walking->host_pages;
    }
}

// Returns the first visible top-level dialog of this thread that gives a tab control in answer to
// PSM_GETTABCONTROL, that is, a property sheet. Returning FALSE stops the enumeration there.
HWND engine_sheet() {
    HWND found = nullptr;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM l) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(window, name, 16);
            if (!IsWindowVisible(window) || std::wcscmp(name, L"#32770") != 0 ||
                !SendMessageW(window, PSM_GETTABCONTROL, 0, 0))
                return TRUE;
            *reinterpret_cast<HWND*>(l) = window;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// Fires inside the modal loop of the engine's configuration call and walks its three pages. The
// room is the tab control's display area, which TCM_ADJUSTRECT with FALSE derives from the tab's
// window rect. Pressing Cancel closes the sheet, so the engine's call returns.
void CALLBACK walk_engine_sheet(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND sheet = engine_sheet();
    if (!sheet) return;
    // 1041 and 1033 are the Windows language identifiers for Japanese and US English.
    const char* language = walking->system->language_id == 1041 ? "ja" : "en";
    HWND tab = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETTABCONTROL, 0, 0));
    RECT display = screen_rect(tab);
    SendMessageW(tab, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
    std::vector<HWND> buttons;
    for (int id : {IDOK, IDCANCEL, 0x3021 /* Apply */})
        if (HWND button = GetDlgItem(sheet, id)) buttons.push_back(button);
    for (int i = 0; i < 3; ++i) {
        // Selecting a tab creates its page on first use, and the pump lets it appear before its
        // handle is asked for.
        SendMessageW(sheet, PSM_SETCURSEL, static_cast<WPARAM>(i), 0);
        pump_messages(100);
        HWND page = reinterpret_cast<HWND>(SendMessageW(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
        if (!page) continue;
        std::string where = std::string("engine ") + language + " page " + std::to_string(i);
        page_in_room(page, display, buttons, where, walking->faults);
        walking->controls += walk_page(page, where, walking->faults);
        std::vector<std::wstring> texts;
        // Page indexes from 100 up mark the engine's pages in the misfit report.
        measure_page(page, 100 + i, walking->engine_misfits, texts);
        ++walking->engine_pages;
    }
    SendMessageW(sheet, PSM_PRESSBUTTON, PSBTN_CANCEL, 0);
}

using configuration_entry = int (*)(HWND, WORD);

// Looks up the engine's exported "configuration" entry. Without it nothing is walked and the
// engine page count check fails. The language id is stored first so that the callback can label
// the pages.
void open_engine_sheet(HWND owner, WORD language) {
    auto entry = reinterpret_cast<configuration_entry>(
        reinterpret_cast<void*>(GetProcAddress(walking->system->engine, "configuration")));
    if (!entry) return;
    walking->system->language_id = language;
    // The timer is armed before the call, because the call does not return until the sheet is
    // closed.
    SetTimer(nullptr, 0, 300, walk_engine_sheet);
    entry(owner, language);
}

// Walks the host's pages and the engine's sheet in English, switches the host to Japanese, lets
// the dialog redo its layout, then walks both again before ending the dialog.
void CALLBACK walk_and_close(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND dialog = walking->system->settings_window;
    if (!dialog) return;
    walk_host(dialog, "en");
    open_engine_sheet(dialog, 1033);
    std::strcpy(walking->system->language, "japanese.xml");
    language_load("japanese.xml", walking->system);
    SendMessageW(dialog, WM_COMMAND, settings_command_apply_language, 0);
    pump_messages(100);
    walk_host(dialog, "ja");
    open_engine_sheet(dialog, 1041);
    EndDialog(dialog, IDOK);
}

// The test character's engine is opened so its sheet can be walked, and it is closed after the
// dialog returns.
void expect_every_control_inside_its_page() {
    program_fixture program;
    program.write_character("test");
    host_state host(program, "english.xml");
    std::strcpy(host.system.character, "test");
    ASSERT_EQ(control_character(control_open, &host.system), 1) << "the engine's sheet is walked too";
    walk_run run{&host.system, {}, {}};
    walking = &run;
    SetTimer(nullptr, 0, 300, walk_and_close);
    ASSERT_EQ(settings_open(nullptr, 1, &host.system), 1);
    walking = nullptr;
    control_character(control_close, &host.system);
    EXPECT_EQ(run.host_pages, 26) << "the thirteen pages in both languages";
    EXPECT_EQ(run.engine_pages, 6) << "the engine's three pages in both languages";
    EXPECT_GT(run.controls, 300);
    EXPECT_TRUE(run.faults.empty()) << describe(run.faults);
    EXPECT_TRUE(run.engine_misfits.empty()) << describe(run.engine_misfits);
}

}  // namespace

// At 96 DPI here, then at 144 and 192 DPI in new processes (the system's DPI
// is read when a program starts): fonts and dialog units grow, and rounding
// can push a control that fitted over the edge.
TEST(SettingsLayout, EveryControlLiesInsideItsPage) {
    char dpi[16] = {};
    bool at_system_dpi = GetEnvironmentVariableA(system_dpi_variable, dpi, sizeof dpi) != 0;
    if (at_system_dpi) {
        HDC screen = GetDC(nullptr);
        int logical = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        ASSERT_EQ(logical, std::atoi(dpi)) << "the system did not take the registry's DPI";
    }
    // Runs at this process's DPI; only the first run starts the copies at 144 and 192 DPI, and
    // only when it passed.
    expect_every_control_inside_its_page();
    if (at_system_dpi || HasFailure()) return;
    // Each DPI gets its own process, since the system DPI is read only when a program starts; the
    // previous value is put back after each one.
    for (const char* other : {"144", "192"}) {
        DWORD previous = system_dpi_set(static_cast<DWORD>(std::atoi(other)));
        DWORD code =
            run_test_in_new_process("SettingsLayout.EveryControlLiesInsideItsPage", system_dpi_variable, other);
        system_dpi_set(previous);
        EXPECT_EQ(code, 0u) << "the run at " << other << " DPI failed (its output is above)";
    }
}

// Builds logs from records made of "#BEGIN-----", "$" and the time, the request,
// "#PARTITION-----", "$TRUE" or "$FALSE", the reply and "#END-----", each line ending in "\r\r\n".
TEST(SettingsGicpLog, RecordsAreReadNewestLastAndSplit) {
    auto record = [](const char* time, const char* request, bool ok, const char* reply) {
        return std::string("#BEGIN-----\r\r\n$") + time + "\r\r\n" + request + "\r\r\n#PARTITION-----\r\r\n$" +
               (ok ? "TRUE" : "FALSE") + "\r\r\n" + reply + "\r\r\n#END-----\r\r\n";
    };
    const std::string a = "<gicp><master>M1</master><follower>F1</follower><witchcraft>W1</witchcraft></gicp>";
    const std::string b = "<gicp><master>M2</master><follower>F2</follower><witchcraft>W2</witchcraft></gicp>";
    const std::string no_follower = "<gicp><master>M3</master><witchcraft>W3</witchcraft></gicp>";
    const struct {
        const char* name;
        std::string log;
        std::vector<std::string> masters;
        std::vector<bool> accepted;
    } cases[] = {
        {"three records in file order",
         record("10:00:01", a.c_str(), true, "r1") + record("10:00:02", b.c_str(), false, "r2") +
             record("10:00:03", a.c_str(), true, "r3"),
         {"M1", "M2", "M1"},
         {true, false, true}},
        {"a request without follower is skipped",
         record("10:00:01", no_follower.c_str(), false, "x") + record("10:00:02", b.c_str(), true, "r"),
         {"M2"},
         {true}},
        {"a record cut off after its request ends the list",
         record("10:00:01", a.c_str(), true, "r1") + "#BEGIN-----\r\r\n$10:00:02\r\r\n" + b,
         {"M1"},
         {true}},
        {"a record without partition is skipped",
         "#BEGIN-----\r\r\n$10:00:00\r\r\n" + a + "#END-----\r\r\n" + record("10:00:05", b.c_str(), false, "r"),
         {"M2"},
         {false}},
        {"no log, no records", "", {}, {}},
    };
    for (const auto& c : cases) {
        std::vector<gicp_log_entry> entries = gicp_log_read(c.log);
        // An ASSERT inside the loop stops the whole test at the first case whose count differs.
        ASSERT_EQ(entries.size(), c.masters.size()) << c.name;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].master, c.masters[i]) << c.name;
            EXPECT_EQ(entries[i].accepted, c.accepted[i]) << c.name;
        }
    }
    std::vector<gicp_log_entry> entries = gicp_log_read(record("23:59:58", a.c_str(), false, "<reply/>"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].time, "23:59:58");
    EXPECT_EQ(entries[0].follower, "F1");
    EXPECT_EQ(entries[0].witchcraft, "W1");
    gicp_record_parts parts;
    ASSERT_TRUE(gicp_record_split(entries[0].record, &parts));
    // The request keeps its own line end, while the status is the text after "$" up to the next
    // "\n", so "$FALSE\r\r\n" gives "FALSE\r\r".
    EXPECT_EQ(parts.request, a + "\r\r\n");
    EXPECT_EQ(parts.status, "FALSE\r\r");
    EXPECT_EQ(parts.reply, "<reply/>\r\r\n");
    // A record that ends right after its opening mark has no line to split, so the split fails.
    EXPECT_FALSE(gicp_record_split("#BEGIN-----", &parts)) << "no line end after the opening fills nothing";
    std::string long_master =
        "<gicp><master>" + std::string(1024, 'x') + "</master><follower>F</follower><witchcraft>W</witchcraft></gicp>";
    entries = gicp_log_read(record("01:02:03", long_master.c_str(), true, "r"));
    ASSERT_EQ(entries.size(), 1u);
    // A master of 1024 bytes still gives an entry, but that entry's master column is empty.
    EXPECT_EQ(entries[0].master, "") << "1024 bytes or more leave the column empty";
    // The tester's request carries the sender and message block exactly as these bytes.
    EXPECT_NE(gicp_tester_request().find(
                  "<data><sender>GICP Tester</sender><message>\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88</message></data>"),
              std::string::npos);
}

// The list shows each exchange in words, never its XML.
TEST(SettingsGicpLog, RowsReadAsWords) {
    // Each case gives a request and the words its row shows. Detail text follows the place in
    // parentheses, and a notice adds its parameter after class and order.
    const struct {
        const char* name;
        const char* request;
        const char* master;
        const char* follower;
        const char* witchcraft;
    } cases[] = {
        {"a notice to the engine",
         "<gicp><master><place>MASCOT</place><detail></detail></master>"
         "<follower><place>CHARACTER</place><detail></detail></follower>"
         "<witchcraft><class>NOTICE</class><order>EXECUTION</order></witchcraft><incantation>"
         "<event><information>NOTICE</information><parameter>CLICK</parameter></event>"
         "<data><label>HEAD</label></data></incantation></gicp>",
         "MASCOT", "CHARACTER", "NOTICE EXECUTION: CLICK"},
        {"a talk from the engine",
         "<gicp><master><place>CHARACTER</place><detail></detail></master>"
         "<follower><place>MASCOT</place><detail></detail></follower>"
         "<witchcraft><class>TALK</class><order>EXECUTION</order></witchcraft>"
         "<incantation><priority>WIFE</priority><script>Hi</script></incantation></gicp>",
         "CHARACTER", "MASCOT", "TALK EXECUTION"},
        {"an option with its name",
         "<gicp><master><place>OPTION</place><detail>localapi</detail></master>"
         "<follower><place>MASCOT</place><detail></detail></follower>"
         "<witchcraft><class>FUNCTION</class><order>GETFUNCTION</order></witchcraft></gicp>",
         "OPTION (localapi)", "MASCOT", "FUNCTION GETFUNCTION"},
        {"parts without their elements",
         "<gicp><master>M1</master><follower>\r\n <who>F1</who> </follower><witchcraft>W1</witchcraft></gicp>",
         "M1", "F1", "W1"},
    };
    for (const auto& c : cases) {
        // Wraps each request in one complete record with an accepted status and an empty reply.
        std::string log = std::string("#BEGIN-----\r\r\n$10:00:01\r\r\n") + c.request +
                          "\r\r\n#PARTITION-----\r\r\n$TRUE\r\r\n<reply/>\r\r\n#END-----\r\r\n";
        std::vector<gicp_log_entry> entries = gicp_log_read(log);
        ASSERT_EQ(entries.size(), 1u) << c.name;
        gicp_log_row row = gicp_log_row_of(entries[0]);
        EXPECT_EQ(row.master, c.master) << c.name;
        EXPECT_EQ(row.follower, c.follower) << c.name;
        EXPECT_EQ(row.witchcraft, c.witchcraft) << c.name;
    }
}

// sheet_readout_part returns the part at the given index of a comma-separated list. An index past
// the end or below zero gives an empty text, and so does an empty part between two commas.
TEST(SettingsReadout, PartsOfACommaSeparatedText) {
    const struct {
        const wchar_t* list;
        int index;
        const wchar_t* part;
    } cases[] = {
        {L"Slow,Normal,Fast,Fastest", 0, L"Slow"},
        {L"Slow,Normal,Fast,Fastest", 3, L"Fastest"},
        {L"Slow,Normal,Fast,Fastest", 4, L""},
        {L"Slow,Normal", -1, L""},
        {L"only", 0, L"only"},
        {L"a,,c", 1, L""},
    };
    for (const auto& c : cases) EXPECT_EQ(sheet_readout_part(c.list, c.index), c.part) << c.index;
}
