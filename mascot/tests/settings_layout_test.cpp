// The settings dialog in this process: every text of every page, in English
// and in Japanese, fits its control as drawn with the control's own font; the
// GICP log reader and the record dialog's parts; the slider read-outs.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "mascot_data_language.h"
#include "mascot_export.h"
#include "mascot_sheet.h"
#include "mascot_sheet_gicp.h"
#include "program_fixture.h"

namespace {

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

struct misfit {
    int page, control;
    std::wstring text;
    LONG needed, available;
};

struct page_search {
    HWND dialog;
    std::vector<HWND> pages;
};

std::vector<HWND> pages_of(HWND dialog) {
    page_search search{dialog, {}};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<page_search*>(l);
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
    for (HWND child = GetWindow(page, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        wchar_t name[32] = {};
        GetClassNameW(child, name, 32);
        bool is_static = _wcsicmp(name, L"Static") == 0, is_button = _wcsicmp(name, L"Button") == 0;
        if (!is_static && !is_button) continue;
        LONG style = GetWindowLongW(child, GWL_STYLE);
        if (is_static && (style & SS_TYPEMASK) == SS_OWNERDRAW) continue;
        LONG kind = style & BS_TYPEMASK;
        if (is_button && kind == BS_OWNERDRAW) continue;
        wchar_t text[512] = {};
        GetWindowTextW(child, text, 512);
        if (!text[0] || (!IsWindowVisible(child) && IsWindowVisible(page))) continue;
        RECT room;
        GetClientRect(child, &room);
        HDC dc = GetDC(child);
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)));
        bool box = is_button && (kind == BS_CHECKBOX || kind == BS_AUTOCHECKBOX || kind == BS_RADIOBUTTON ||
                                 kind == BS_AUTORADIOBUTTON || kind == BS_3STATE || kind == BS_AUTO3STATE);
        bool group = is_button && kind == BS_GROUPBOX;
        bool push = is_button && !box && !group;
        LONG available = room.right - room.left;
        if (box) available -= GetSystemMetrics(SM_CXMENUCHECK) + 4;  // the box and its gap
        if (push || group) available -= 8;                           // frame and padding
        bool wraps = (is_static && (style & SS_TYPEMASK) <= SS_RIGHT && !(style & SS_LEFTNOWORDWRAP)) ||
                     (is_button && (style & BS_MULTILINE));
        RECT need{0, 0, available, 0};
        DrawTextW(dc, text, -1, &need, DT_CALCRECT | (wraps ? DT_WORDBREAK : DT_SINGLELINE));
        SelectObject(dc, old);
        ReleaseDC(child, dc);
        LONG height_room = room.bottom - room.top + (group ? 0 : 1);
        ++measured;
        measured_texts.push_back(text);
        bool fits = need.right <= available && (group || need.bottom <= height_room);
        if (!fits)
            misfits.push_back({page_index, GetDlgCtrlID(child), text, wraps ? need.bottom : need.right,
                               wraps ? height_room : available});
    }
    return measured;
}

struct fit_run {
    mascot_system* system;
    std::vector<misfit> english, japanese;
    std::vector<std::wstring> tree_labels;
    std::vector<std::wstring> texts;  // every text measured, both languages
    int pages = 0;
    int measured_english = 0, measured_japanese = 0;
};
fit_run* running = nullptr;

void CALLBACK measure_and_close(HWND, UINT, UINT_PTR timer, DWORD) {
    KillTimer(nullptr, timer);
    HWND dialog = running->system->settings_window;
    if (!dialog) return;
    std::vector<HWND> pages = pages_of(dialog);
    running->pages = static_cast<int>(pages.size());
    for (std::size_t i = 0; i < pages.size(); ++i)
        running->measured_english += measure_page(pages[i], static_cast<int>(i), running->english, running->texts);
    std::strcpy(running->system->language, "japanese.xml");
    language_load("japanese.xml", running->system);
    SendMessageW(dialog, WM_COMMAND, settings_command_apply_language, 0);
    for (std::size_t i = 0; i < pages.size(); ++i)
        running->measured_japanese += measure_page(pages[i], static_cast<int>(i), running->japanese, running->texts);
    EndDialog(dialog, IDOK);
}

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

void expect_every_text_fits() {
    program_fixture program;
    host_state host(program, "english.xml");
    fit_run run{&host.system, {}, {}, {}, {}, 0, 0, 0};
    running = &run;
    SetTimer(nullptr, 0, 300, measure_and_close);
    ASSERT_EQ(settings_open(nullptr, 1, &host.system), 1);
    running = nullptr;
    EXPECT_EQ(run.pages, 13) << "twelve pages and the page for the newer settings";
    EXPECT_GT(run.measured_english, 60) << "texts of every page were measured";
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
    EXPECT_EQ(host.system.settings_window, nullptr);
}

}  // namespace

TEST(SettingsLayout, EveryTextFitsItsControlInBothLanguages) {
    char dpi[16] = {};
    bool at_system_dpi = GetEnvironmentVariableA(system_dpi_variable, dpi, sizeof dpi) != 0;
    if (at_system_dpi) {
        // The run in a new process, started at 150% scaling.
        HDC screen = GetDC(nullptr);
        int logical = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        ASSERT_EQ(logical, std::atoi(dpi)) << "the system did not take the registry's DPI";
    }
    expect_every_text_fits();
    if (at_system_dpi || HasFailure()) return;
    // The same at 144 DPI, where fonts and dialog units grow by half and
    // rounding can cut a text that fitted at 96.
    DWORD previous = system_dpi_set(144);
    DWORD code =
        run_test_in_new_process("SettingsLayout.EveryTextFitsItsControlInBothLanguages", system_dpi_variable, "144");
    system_dpi_set(previous);
    EXPECT_EQ(code, 0u) << "the run at 144 DPI failed (its output is above)";
}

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
    EXPECT_EQ(parts.request, a + "\r\r\n");
    EXPECT_EQ(parts.status, "FALSE\r\r");
    EXPECT_EQ(parts.reply, "<reply/>\r\r\n");
    EXPECT_FALSE(gicp_record_split("#BEGIN-----", &parts)) << "no line end after the opening fills nothing";
    std::string long_master =
        "<gicp><master>" + std::string(1024, 'x') + "</master><follower>F</follower><witchcraft>W</witchcraft></gicp>";
    entries = gicp_log_read(record("01:02:03", long_master.c_str(), true, "r"));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].master, "") << "1024 bytes or more leave the column empty";
    EXPECT_NE(gicp_tester_request().find(
                  "<data><sender>GICP Tester</sender><message>\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88</message></data>"),
              std::string::npos);
}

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
