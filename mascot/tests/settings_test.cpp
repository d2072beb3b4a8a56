// The settings dialog of the real mascot.exe under Wine and Xvfb, driven the
// way a user drives it: opened from the menu command, pages picked in the tree,
// sliders dragged and released, boxes clicked, buttons pressed.  What a user
// would see is checked from outside the process: the window's alpha, the
// screen's pixels, the files, the loaded libraries, the controls' texts.
#include <gtest/gtest.h>

#include <windows.h>
#include <commctrl.h>
#include <prsht.h>
#include <tlhelp32.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "mascot_commands.h"
#include "program_fixture.h"

namespace {

// Polls every 50 ms for a top-level dialog-class window with exactly this caption that is also
// visible, because a dialog can exist before it is shown. Pumping between polls keeps this
// thread's messages moving. Returns null once the time is up.
HWND wait_for_dialog(const wchar_t* caption, DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        HWND dialog = FindWindowW(L"#32770", caption);
        if (dialog && IsWindowVisible(dialog)) return dialog;
        pump_messages(50);
    }
    return nullptr;
}

// Presses OK in the message box with the caption when it shows up.
bool answer_box(const wchar_t* caption, int button, DWORD milliseconds = 10000) {
    HWND box = wait_for_dialog(caption, milliseconds);
    if (!box) return false;
    PostMessageW(box, WM_COMMAND, static_cast<WPARAM>(button), 0);
    for (int i = 0; i < 100 && IsWindow(box); ++i) pump_messages(50);
    return true;
}

// Memory in the mascot process, for list and tree messages that carry pointers.
struct remote_block {
    HANDLE process;
    void* at;
    // Committed read-write memory; when allocation fails, at is null and the destructor skips the
    // free.
    remote_block(HANDLE p, std::size_t size) : process(p) {
        at = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~remote_block() {
        if (at) VirtualFreeEx(process, at, 0, MEM_RELEASE);
    }
    template <typename T>
    void put(const T& value, std::size_t offset = 0) {
        // Copies the raw bytes of a plain struct into the remote block at the offset.
        WriteProcessMemory(process, static_cast<char*>(at) + offset, &value, sizeof value, nullptr);
    }
    std::wstring text(std::size_t offset) const {
        wchar_t buffer[512] = {};
        // Reads at most 1022 bytes, so the last wide character of the zeroed buffer remains a
        // terminator and the string is at most 511 characters.
        ReadProcessMemory(process, static_cast<const char*>(at) + offset, buffer, sizeof buffer - 2, nullptr);
        return buffer;
    }
    LPARAM address(std::size_t offset = 0) const { return reinterpret_cast<LPARAM>(static_cast<char*>(at) + offset); }
};

// Text buffers sit 1024 bytes into the 4096-byte block, well past the item structure at offset 0;
// 255 wide characters take 510 bytes, which fits easily.
constexpr std::size_t text_offset = 1024;

// The list writes the row's text into the remote buffer named in the remote LVITEMW; it is read
// back from there. The row goes in wParam, the column in iSubItem.
std::wstring list_text(HANDLE process, HWND list, int row, int column) {
    remote_block block(process, 4096);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = reinterpret_cast<wchar_t*>(block.address(text_offset));
    item.cchTextMax = 255;
    block.put(item);
    SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), block.address());
    return block.text(text_offset);
}

// Same approach as list_text; TVIF_TEXT asks only for the label of the given item.
std::wstring tree_text(HANDLE process, HWND tree, HTREEITEM handle) {
    remote_block block(process, 4096);
    TVITEMW item{};
    item.mask = TVIF_TEXT;
    item.hItem = handle;
    item.pszText = reinterpret_cast<wchar_t*>(block.address(text_offset));
    item.cchTextMax = 255;
    block.put(item);
    SendMessageW(tree, TVM_GETITEMW, 0, block.address());
    return block.text(text_offset);
}

// The tree's entries in order (all groups are expanded).
std::vector<HTREEITEM> tree_entries(HWND tree) {
    std::vector<HTREEITEM> items;
    auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    while (item) {
        items.push_back(item);
        item = reinterpret_cast<HTREEITEM>(
            SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, reinterpret_cast<LPARAM>(item)));
    }
    return items;
}

// Passed through the LPARAM of the enumeration: the parent to match and the page that was found.
struct visible_search {
    HWND parent;
    HWND found;
};

// The page now shown: the visible child dialog of the settings dialog.
HWND shown_page(HWND dialog) {
    visible_search search{dialog, nullptr};
    EnumChildWindows(
        dialog,
        [](HWND child, LPARAM l) -> BOOL {
            auto* s = reinterpret_cast<visible_search*>(l);
            wchar_t name[16] = {};
            GetClassNameW(child, name, 16);
            if (GetParent(child) == s->parent && IsWindowVisible(child) && std::wcscmp(name, L"#32770") == 0) {
                s->found = child;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Selects by tree position and returns the page shown afterwards, or null for a position beyond
// the last entry. The 100 ms pump lets the dialog swap pages before the search.
HWND open_page(HWND dialog, int number) {
    HWND tree = GetDlgItem(dialog, 1001);
    std::vector<HTREEITEM> items = tree_entries(tree);
    if (number >= static_cast<int>(items.size())) return nullptr;
    SendMessageW(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(items[static_cast<std::size_t>(number)]));
    pump_messages(100);
    return shown_page(dialog);
}

// WM_GETTEXT itself: GetWindowText of another process's edit control gives
// the text the window was created with, not what it shows.
std::wstring text_of(HWND page, int control) {
    wchar_t text[1024] = {};
    SendMessageW(GetDlgItem(page, control), WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text));
    return text;
}

// Moves a trackbar as a drag does: positions while the thumb moves, then the release.
void drag(HWND page, int control, int position, bool release) {
    HWND bar = GetDlgItem(page, control);
    SendMessageW(bar, TBM_SETPOS, TRUE, position);
    SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, position), reinterpret_cast<LPARAM>(bar));
    if (release) {
        SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_THUMBPOSITION, position), reinterpret_cast<LPARAM>(bar));
        SendMessageW(page, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), reinterpret_cast<LPARAM>(bar));
    }
}

// BM_CLICK makes the control send its own BN_CLICKED to the page, as a real click would.
void click_box(HWND page, int control) {
    SendMessageW(GetDlgItem(page, control), BM_CLICK, 0, 0);
    pump_messages(50);
}

// Presses a button without waiting for what it opens (a message box would block a sent message).
void press_later(HWND page, int control) {
    PostMessageW(page, WM_COMMAND, MAKEWPARAM(control, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(page, control)));
}

// A window without LWA_ALPHA, or one that is not layered at all (flags stay 0), counts as fully
// opaque, 255.
BYTE window_alpha(HWND window) {
    COLORREF key = 0;
    BYTE alpha = 0;
    DWORD flags = 0;
    GetLayeredWindowAttributes(window, &key, &alpha, &flags);
    return (flags & LWA_ALPHA) ? alpha : 255;
}

// Copies the window's whole screen rectangle, frame included, into a top-down 32-bit DIB section;
// anything covering the window is captured too.
std::vector<COLORREF> capture(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    int w = r.right - r.left, h = r.bottom - r.top;
    std::vector<COLORREF> pixels(static_cast<std::size_t>(w) * h);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, w, h, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    // GDI may batch the BitBlt; flushing ensures the section's bits are final before they are
    // copied out.
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * 4);
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// Windows of different sizes count every pixel of a as different; otherwise each position is
// compared one by one.
int differing_pixels(const std::vector<COLORREF>& a, const std::vector<COLORREF>& b) {
    if (a.size() != b.size()) return static_cast<int>(a.size());
    int n = 0;
    for (std::size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

// Compares the lower-cased tail of each module path of the process with path_end, so path_end must
// already be lower case with backslashes. The search stops at the first match, and a failed
// snapshot answers false.
bool library_loaded(DWORD process_id, const std::string& path_end) {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id);
    if (snapshot == INVALID_HANDLE_VALUE) return false;
    MODULEENTRY32 entry{};
    entry.dwSize = sizeof entry;
    bool found = false;
    for (BOOL more = Module32First(snapshot, &entry); more && !found; more = Module32Next(snapshot, &entry)) {
        std::string path = entry.szExePath;
        for (char& c : path) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        found = path.size() >= path_end.size() &&
                path.compare(path.size() - path_end.size(), path_end.size(), path_end) == 0;
    }
    CloseHandle(snapshot);
    return found;
}

// An uncompressed 24-bit BMP of a single colour, with pixels stored in blue, green, red order.
// Each row is padded to a multiple of four bytes: w 16 gives 48 bytes with no padding, w 5 gives
// 15 padded to 16.
std::string bmp(int w, int h, int r, int g, int b) {
    std::string data;
    int row = (w * 3 + 3) / 4 * 4;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) data += {static_cast<char>(b), static_cast<char>(g), static_cast<char>(r)};
        data.append(static_cast<std::size_t>(row - w * 3), '\0');
    }
    // A 14-byte file header plus a 40-byte info header. The file size goes at 2, the pixel offset
    // at 10, the header size at 14, width and height at 18 and 22, planes at 26 and bits at 28;
    // all else stays zero. For 16 by 16 that means 768 data bytes and a size of 822.
    std::string header(54, '\0');
    auto put32 = [&header](int at, std::uint32_t v) { std::memcpy(&header[static_cast<std::size_t>(at)], &v, 4); };
    header[0] = 'B';
    header[1] = 'M';
    put32(2, static_cast<std::uint32_t>(54 + data.size()));
    put32(10, 54);
    put32(14, 40);
    put32(18, static_cast<std::uint32_t>(w));
    put32(22, static_cast<std::uint32_t>(h));
    header[26] = 1;
    header[28] = 24;
    return header + data;
}

// Copies the built test option library (TEST_OPTION_DLL) into option\<folder> and writes its
// document.xml with the identity as both its name and its identity; library_loaded later looks for
// this path.
void install_test_option(const program_fixture& program, const std::string& folder, const std::string& identity) {
    std::string where = "option\\" + folder;
    std::filesystem::create_directories(program.path(where));
    std::filesystem::copy_file(TEST_OPTION_DLL, program.path(where + "\\option.dll"));
    program.write(where + "\\document.xml", "<information><name>" + identity +
                                                "</name><version>1.0</version>"
                                                "<craftsman>Tests</craftsman></information><configuration><identity>" +
                                                identity + "</identity></configuration>");
}

// A missing key reads as the empty string, so it compares equal to "".
std::string ini_value(const program_fixture& program, const char* section, const char* key) {
    char value[260] = {};
    GetPrivateProfileStringA(section, key, "", value, sizeof value, program.path("config.ini").c_str());
    return value;
}

// Pixels of the window on the screen near the colour (the capture holds 0x00RRGGBB).
int pixels_near(HWND window, int r, int g, int b) {
    int n = 0;
    for (COLORREF p : capture(window)) {
        int pr = (p >> 16) & 0xFF, pg = (p >> 8) & 0xFF, pb = p & 0xFF;
        n += std::abs(pr - r) <= 30 && std::abs(pg - g) <= 30 && std::abs(pb - b) <= 30;
    }
    return n;
}

// Clicks the settings button drawn on the current character's card, which
// opens the engine's own sheet (posted: the sheet is modal).
HWND open_engine_sheet(HWND card_page, const wchar_t* caption) {
    HWND card = GetDlgItem(card_page, 2153);
    RECT r;
    GetClientRect(card, &r);
    LPARAM at = MAKELPARAM(r.right - 5 - 20, r.bottom - 5 - 10);
    PostMessageW(card, WM_LBUTTONDOWN, MK_LBUTTON, at);
    PostMessageW(card, WM_LBUTTONUP, 0, at);
    return wait_for_dialog(caption, 10000);
}

// Posted for the same reason as answer_box; waits up to 5 s for the window to be destroyed.
void close_dialog(HWND dialog, int button) {
    PostMessageW(dialog, WM_COMMAND, static_cast<WPARAM>(button), 0);
    for (int i = 0; i < 100 && IsWindow(dialog); ++i) pump_messages(50);
}

// Positions in the tree (the groups 0, 9, 12, 14, 16 open the entry after
// them).  The page of the newer settings (behaviour and performance) stands
// second under the first group, beside the display.
enum page_number {
    page_display = 1,
    page_more = 2,
    page_talk = 3,
    page_events = 4,
    page_input = 5,
    page_debug = 6,
    page_view = 7,
    page_language = 8,
    page_character = 10,
    page_card = 11,
    page_theme = 13,
    page_options = 15,
    page_version = 17,
};
// The number by which the settings-page command opens the events page.
constexpr int command_page_events = 3;

}  // namespace

// One host is carried through every step, and later steps depend on earlier ones: the engine sheet
// is applied while character "test" is current, before the switch to "second". The saved settings
// are checked only after the host has finalised, and a second start checks that they take effect.
TEST(SettingsDialog, EveryPageThroughTheRunningHost) {
    program_fixture program;
    program.write_theme("test");
    program.write_theme("other");
    // The "other" theme gets a green background; this colour is what the control window is later
    // checked for.
    program.write("theme\\other\\background.bmp", bmp(16, 16, 60, 180, 90));
    program.write_character("test");
    program.write_character("second");
    install_test_option(program, "gamma", "Gamma");
    // Values the steps rely on: SHEET_X -1 for the centring check, the control window on for the
    // theme check, the gicp log on for the debug check, and option gamma enabled at start.
    program.write_config({{"CHARACTER/CHARACTER", "test"},
                          {"THEME/THEME", "test"},
                          {"CONFIG/LANGUAGE", "english.xml"},
                          {"CONFIG/MASCOT_SIZE", "0"},
                          {"STATUS/CONTROLWINDOW", "1"},
                          {"STATUS/STATUSWINDOW", "0"},
                          {"CONFIG/ANTIALIASINGSIZE", "1"},
                          {"CONFIG/GICPLOG", "1"},
                          {"OPTION/OPTION[0]", "gamma,1"},
                          {"STATUS/SHEET_X", "-1"}});
    running_mascot host(program);
    HWND window = host.window;
    ASSERT_NE(window, nullptr);
    // Gives the host time to finish starting before commands are posted.
    pump_messages(1500);

    // Opened from the menu's command, centred, one at a time.
    PostMessageW(window, WM_COMMAND, mascot_command_settings, 0);
    HWND dialog = wait_for_dialog(L"Settings", 10000);
    ASSERT_NE(dialog, nullptr) << "the dialog's title in the language of the interface";
    RECT placed;
    GetWindowRect(dialog, &placed);
    // The dialog's centre must be within 2 pixels of half the full-screen width.
    EXPECT_NEAR((placed.left + placed.right) / 2, GetSystemMetrics(SM_CXFULLSCREEN) / 2, 2)
        << "SHEET_X -1 centres the dialog";
    // A second request while the first dialog is open; FindWindowExW with a null parent then
    // counts top-level dialogs with this caption.
    PostMessageW(window, WM_COMMAND, mascot_command_settings, 0);
    pump_messages(300);
    int dialogs = 0;
    for (HWND w = FindWindowW(L"#32770", L"Settings"); w; w = FindWindowExW(nullptr, w, L"#32770", L"Settings"))
        ++dialogs;
    EXPECT_EQ(dialogs, 1) << "a second request while it is open is ignored";

    // The tree: five groups and twelve pages in order, and the page for the newer settings.
    HWND tree = GetDlgItem(dialog, 1001);
    std::vector<HTREEITEM> items = tree_entries(tree);
    // Eighteen entries, group rows included, with every group expanded.
    ASSERT_EQ(items.size(), 18u);
    const wchar_t* labels[] = {L"System",
                               L"Display",
                               L"Behaviour & performance",
                               L"Talk",
                               L"Events",
                               L"Input",
                               L"Debug",
                               L"Model and camera",
                               L"Language",
                               L"Character",
                               L"Choose a character",
                               L"Current character",
                               L"Theme",
                               L"Choose a theme",
                               L"Option",
                               L"Option programs",
                               L"Version",
                               L"Version"};
    // The labels are read through the host's process handle, because the text buffer has to live
    // in that process.
    for (std::size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(tree_text(host.process.hProcess, tree, items[i]), labels[i]) << i;
    // Walking the pages: each shows its own controls; a group shows its first page.
    const struct {
        int number, control;
    } walk[] = {
        {page_display, 1331}, {page_talk, 1912},     {page_events, 1202}, {page_input, 1328}, {page_debug, 1754},
        {page_view, 1361},    {page_language, 1901}, {9, 2103},           {page_card, 2153},  {page_theme, 2203},
        {14, 3101},           {page_version, 4202},  {page_more, 1402}};
    for (const auto& step : walk) {
        HWND page = open_page(dialog, step.number);
        ASSERT_NE(page, nullptr) << step.number;
        EXPECT_NE(GetDlgItem(page, step.control), nullptr) << "page " << step.number;
    }

    // Display: the transparency read-out follows the drag, the alpha only the release.
    HWND display = open_page(dialog, page_display);
    EXPECT_EQ(text_of(display, 1102), L"Keep the mascot above other windows");
    EXPECT_EQ(window_alpha(window), 255);
    drag(display, 1110, 120, false);
    EXPECT_EQ(text_of(display, 1109), L"120");
    EXPECT_EQ(window_alpha(window), 255) << "moving the thumb does not change the window";
    drag(display, 1110, 120, true);
    EXPECT_EQ(window_alpha(window), 120) << "releasing it does";
    // CB_SETCURSEL does not notify, so CBN_SELCHANGE is sent by hand; index 11 matches the
    // MASCOT_SIZE of 11 expected at the end.
    SendDlgItemMessageW(display, 1331, CB_SETCURSEL, 11, 0);
    SendMessageW(display, WM_COMMAND, MAKEWPARAM(1331, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(display, 1331)));
    // Back to 255 so later screen captures see the window opaque; TRANSLATE 255 is expected at the
    // end.
    drag(display, 1110, 255, true);

    // Talk speed: the read-out at once; stored (and the timers restarted) as it moves.
    HWND talk = open_page(dialog, page_talk);
    drag(talk, 1123, 4, false);
    EXPECT_EQ(text_of(talk, 1124), L"Fastest");
    drag(talk, 1123, 4, true);
    drag(talk, 1126, 1, true);
    EXPECT_EQ(text_of(talk, 1127), L"Long");

    // Events: a check box enables its slider.
    HWND events = open_page(dialog, page_events);
    // The starting state is recorded so the check holds either way; the second click restores it.
    bool talk_on = SendDlgItemMessageW(events, 1202, BM_GETCHECK, 0, 0) == BST_CHECKED;
    click_box(events, 1202);
    EXPECT_EQ(IsWindowEnabled(GetDlgItem(events, 1203)) != FALSE, !talk_on);
    click_box(events, 1202);
    drag(events, 1203, 3, true);
    EXPECT_EQ(text_of(events, 1204), L"Very often");

    // Model and camera: the override moves the drawn figure on the next frame.
    HWND view = open_page(dialog, page_view);
    pump_messages(300);
    std::vector<COLORREF> before = capture(window);
    click_box(view, 1704);
    drag(view, 1345, 25, true);
    pump_messages(500);
    std::vector<COLORREF> after = capture(window);
    EXPECT_GT(differing_pixels(before, after), 200) << "the camera moved sideways";
    EXPECT_NE(text_of(view, 1361).find(L"@CAMERA:25.0,"), std::wstring::npos) << text_of(view, 1361);
    click_box(view, 1348);
    drag(view, 1358, 15, true);
    EXPECT_NE(text_of(view, 1361).find(L",1.5,0.0,0.0\r\n@CAMERA"), std::wstring::npos) << "rotation 15 stores 1.5";
    click_box(view, 1348);
    click_box(view, 1704);

    // Debug: the tester's message reaches gicp.log and the top of the list.
    HWND debug = open_page(dialog, page_debug);
    // The tester is a modal dialog, so the button is posted; a sent message would block here until
    // it closed.
    press_later(debug, 1760);
    HWND tester = wait_for_dialog(L"GICP Tester", 10000);
    ASSERT_NE(tester, nullptr);
    EXPECT_NE(text_of(tester, 9513).find(L"<message>テスト</message>"), std::wstring::npos);
    // After the send command returns, one box reads OK and another holds the engine's reply.
    SendMessageW(tester, WM_COMMAND, MAKEWPARAM(1762, BN_CLICKED), 0);
    EXPECT_EQ(text_of(tester, 9514), L"OK");
    EXPECT_NE(text_of(tester, 9512).find(L"<result>"), std::wstring::npos) << "the engine's reply";
    PostMessageW(tester, WM_COMMAND, IDCANCEL, 0);
    pump_messages(500);
    std::string log = program.read("gicp.log");
    // The log is read as bytes, so the message is matched as its bytes.
    std::size_t sent = log.find("<sender>GICP Tester</sender><message>\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88</message>");
    EXPECT_NE(sent, std::string::npos);
    // No "#BEGIN" after the match means no later record followed it.
    EXPECT_EQ(log.find("#BEGIN", sent), std::string::npos) << "it is the last record";
    HWND gicp_list = GetDlgItem(debug, 1754);
    ASSERT_GT(SendMessageW(gicp_list, LVM_GETITEMCOUNT, 0, 0), 0);
    // Row 0 is the newest entry; columns 3, 2 and 1 hold the kind, the receiver and the sender.
    EXPECT_EQ(list_text(host.process.hProcess, gicp_list, 0, 3), L"NOTICE EXECUTION: MESSAGE") << "read as words";
    EXPECT_EQ(list_text(host.process.hProcess, gicp_list, 0, 2), L"CHARACTER");
    EXPECT_EQ(list_text(host.process.hProcess, gicp_list, 0, 1), L"MASCOT");

    // Options: the switch button unloads and loads the option's library.
    const std::string option_dll = "\\option\\gamma\\option.dll";
    EXPECT_TRUE(library_loaded(host.process.dwProcessId, option_dll));
    HWND options = open_page(dialog, page_options);
    HWND option_list = GetDlgItem(options, 3101);
    RECT list_client;
    GetClientRect(option_list, &list_client);
    // The switch's x position follows from the row height: a height of 24 gives side 16 and x =
    // right - 4 - 20 - 8 = right - 32, at the middle of the first row.
    int row_height = static_cast<int>(SendMessageW(option_list, LB_GETITEMHEIGHT, 0, 0));
    int side = row_height - 8;
    int switch_x = list_client.right - 4 - (side + 4) - side / 2;
    LPARAM at = MAKELPARAM(switch_x, row_height / 2);
    // Sent rather than posted, so the handler, and with it the unload, has finished before
    // library_loaded looks.
    SendMessageW(option_list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(option_list, WM_LBUTTONUP, 0, at);
    EXPECT_FALSE(library_loaded(host.process.dwProcessId, option_dll)) << "disabled: unloaded";
    SendMessageW(option_list, WM_LBUTTONDOWN, MK_LBUTTON, at);
    SendMessageW(option_list, WM_LBUTTONUP, 0, at);
    EXPECT_TRUE(library_loaded(host.process.dwProcessId, option_dll)) << "enabled again: loaded";
    // The pointer resting on the switch brings its tooltip, which says what it is.
    POINT on_switch{switch_x, row_height / 2};
    ClientToScreen(option_list, &on_switch);
    // Moving 3 pixels away and back produces a real mouse move onto the switch; Sleep is used
    // instead of a pump because the tooltip belongs to the host process.
    SetCursorPos(on_switch.x - 3, on_switch.y);
    Sleep(100);
    SetCursorPos(on_switch.x, on_switch.y);
    std::wstring tip;
    // Polls for up to 5 s for a visible tooltip of the host process; SendMessageTimeoutW with
    // SMTO_ABORTIFHUNG keeps a hung host from stalling the test.
    for (int waited = 0; waited < 5000 && tip.empty(); waited += 100) {
        Sleep(100);
        for (HWND t = FindWindowExW(nullptr, nullptr, L"tooltips_class32", nullptr); t && tip.empty();
             t = FindWindowExW(nullptr, t, L"tooltips_class32", nullptr)) {
            DWORD owner = 0;
            GetWindowThreadProcessId(t, &owner);
            if (owner != host.process.dwProcessId || !IsWindowVisible(t)) continue;
            wchar_t text[256] = {};
            SendMessageTimeoutW(t, WM_GETTEXT, 256, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000, nullptr);
            tip = text;
        }
    }
    EXPECT_EQ(tip, L"Switches this option program on or off (green: on).");

    // Theme: the current one is refused with a message; another re-skins the windows.
    HWND control = FindWindowA("ControlWindowClass", nullptr);
    ASSERT_NE(control, nullptr);
    RECT control_rect;
    GetWindowRect(control, &control_rect);
    // The thresholds below are a tenth of this area.
    int control_area = (control_rect.right - control_rect.left) * (control_rect.bottom - control_rect.top);
    // The console over the open dialog steps aside; the dialog dragged off it
    // brings it back, where the theme's look can be seen.
    RECT dialog_rect, common;
    GetWindowRect(dialog, &dialog_rect);
    // Only when the dialog overlaps the console: the console must be hidden. The dialog is then
    // moved below it if it fits on the screen, otherwise above, and the test waits up to 3 s for
    // the console to reappear.
    if (IntersectRect(&common, &dialog_rect, &control_rect)) {
        EXPECT_FALSE(IsWindowVisible(control)) << "the console does not cover the dialog";
        int height = dialog_rect.bottom - dialog_rect.top;
        int top = control_rect.bottom + 4 + height <= GetSystemMetrics(SM_CYSCREEN) ? control_rect.bottom + 4
                                                                                     : control_rect.top - 4 - height;
        SetWindowPos(dialog, nullptr, dialog_rect.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        for (int i = 0; i < 30 && !IsWindowVisible(control); ++i) pump_messages(100);
    }
    ASSERT_TRUE(IsWindowVisible(control)) << "the console is back beside the dialog";
    pump_messages(300);
    EXPECT_GT(pixels_near(control, 250, 240, 200), control_area / 10) << "the first theme's background";
    EXPECT_EQ(pixels_near(control, 60, 180, 90), 0);
    HWND themes = open_page(dialog, page_theme);
    HWND strip = GetDlgItem(themes, 2201);
    RECT strip_client;
    GetClientRect(strip, &strip_client);
    // The strip's client height is used as the width of one entry, with the first entry 20 pixels
    // in; a height of 64 puts the clicks at x 116 for the second entry and x 52 for the first.
    int entry = strip_client.bottom;
    // Entries are sorted: "other" first, "test" second.
    SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20 + entry + entry / 2, entry / 2));
    press_later(themes, 2203);
    EXPECT_TRUE(answer_box(L"Nivo Mascot", IDOK)) << "the current theme: message 31002";
    SendMessageW(strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20 + entry / 2, entry / 2));
    press_later(themes, 2203);
    // Waits up to 5 s for the new background to show.
    for (int i = 0; i < 50 && pixels_near(control, 60, 180, 90) <= control_area / 10; ++i) pump_messages(100);
    EXPECT_GT(pixels_near(control, 60, 180, 90), control_area / 10) << "the control window wears the new theme";
    EXPECT_EQ(pixels_near(control, 250, 240, 200), 0);

    // The engine's sheet, from the current character's card: English for 1033;
    // apply tests the paths, a two-line command line becomes one, nyan stays on.
    HWND card = open_page(dialog, page_card);
    HWND engine = open_engine_sheet(card, L"Character Engine");
    ASSERT_NE(engine, nullptr);
    HWND engine_page = reinterpret_cast<HWND>(SendMessageW(engine, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_EQ(text_of(engine_page, 3012), L"Script Mode");
    EXPECT_EQ(text_of(engine_page, 3021), L"Maniac");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(engine_page, 3022))) << "the joke options cannot be changed";
    SendMessageW(engine, PSM_SETCURSEL, 1, 0);
    pump_messages(200);
    engine_page = reinterpret_cast<HWND>(SendMessageW(engine, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_EQ(text_of(engine_page, 3035), L"Command Line");
    std::string input = program.path("exchange_in.txt");
    SetDlgItemTextA(engine_page, 3033, "C:\\no\\such\\generator.exe");
    SetDlgItemTextA(engine_page, 3036, "generate\r\n--short");
    SetDlgItemTextA(engine_page, 3038, input.c_str());
    SetDlgItemTextA(engine_page, 3041, "C:\\no\\such\\folder\\out.txt");
    HWND nyan = GetDlgItem(engine_page, 3044);
    SendMessageW(nyan, BM_CLICK, 0, 0);
    EXPECT_EQ(SendMessageW(nyan, BM_GETCHECK, 0, 0), BST_CHECKED) << "nyan can be switched on";
    // Posted, because refusing to switch it off shows a message box that would block a sent click.
    PostMessageW(nyan, BM_CLICK, 0, 0);
    EXPECT_TRUE(answer_box(L"ボイスチェンジャーエラー", IDOK)) << "but not off";
    EXPECT_EQ(SendMessageW(nyan, BM_GETCHECK, 0, 0), BST_CHECKED);
    PostMessageW(engine, WM_COMMAND, 0x3021, 0);  // Apply
    // The two error boxes come one after the other and are answered in that order.
    EXPECT_TRUE(answer_box(L"Error", IDOK)) << "the program does not exist";
    EXPECT_TRUE(answer_box(L"Error", IDOK)) << "the output folder does not exist";
    pump_messages(300);
    // The two failed paths are emptied, while the input file is written with the test line.
    EXPECT_EQ(text_of(engine_page, 3033), L"") << "a path that failed is emptied";
    EXPECT_EQ(text_of(engine_page, 3041), L"");
    EXPECT_EQ(program.read("exchange_in.txt"), "WRITE TEST BY SORVIK\r\n") << "the input file took the test line, one CR LF";
    close_dialog(engine, IDOK);
    EXPECT_FALSE(IsWindow(engine));

    // Character: the switch writes the old character's usage record.
    HWND characters = open_page(dialog, page_character);
    HWND character_strip = GetDlgItem(characters, 2101);
    // The same x as the first theme entry, here choosing "second".
    SendMessageW(character_strip, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20 + entry / 2, entry / 2));  // "second"
    press_later(characters, 2103);
    std::string usage = program.path("character\\test\\config.ini");
    // The old character's usage count shows up in its own config.ini; the test polls up to 10 s
    // for it.
    for (int i = 0; i < 100 && GetPrivateProfileIntA("COUNT", "COUNT", 0, usage.c_str()) == 0; ++i) pump_messages(100);
    EXPECT_EQ(GetPrivateProfileIntA("COUNT", "COUNT", 0, usage.c_str()), 1) << "the usage record of the old character";
    // The dialog is hidden during the switch; the test waits up to 5 s for it to show again.
    for (int i = 0; i < 50 && !IsWindowVisible(dialog); ++i) pump_messages(100);
    EXPECT_TRUE(IsWindowVisible(dialog)) << "the dialog comes back after the switch";
    EXPECT_TRUE(library_loaded(host.process.dwProcessId, "\\character\\second\\character.dll")) << "the new engine";
    EXPECT_FALSE(library_loaded(host.process.dwProcessId, "\\character\\test\\character.dll"))
        << "the old engine is gone";

    // More: the mouth and the eyes; the strength slider steps by tenths and is off with the cursor following.
    HWND more = open_page(dialog, page_more);
    EXPECT_EQ(text_of(more, 1421), L"Move the mouth with the talk (lip sync)");
    EXPECT_EQ(SendDlgItemMessageW(more, 1421, BM_GETCHECK, 0, 0), BST_CHECKED) << "lip sync is on by default";
    EXPECT_EQ(text_of(more, 1424), L"60%") << "the default strength";
    click_box(more, 1421);
    // Position 3 reads 30% before the next click disables the slider, so 30 is the GAZESTRENGTH
    // expected at the end.
    drag(more, 1423, 3, true);
    EXPECT_EQ(text_of(more, 1424), L"30%");
    click_box(more, 1422);
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(more, 1423))) << "no strength without the cursor following";
    // Frame rate, drawing and fullscreen programs: the defaults are checked, a click picks another.
    EXPECT_EQ(SendDlgItemMessageW(more, 1427, BM_GETCHECK, 0, 0), BST_CHECKED) << "60 frames a second";
    EXPECT_EQ(SendDlgItemMessageW(more, 1431, BM_GETCHECK, 0, 0), BST_CHECKED) << "automatic drawing";
    EXPECT_EQ(SendDlgItemMessageW(more, 1435, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "steps aside by default";
    click_box(more, 1428);
    click_box(more, 1433);
    click_box(more, 1435);
    EXPECT_EQ(SendDlgItemMessageW(more, 1427, BM_GETCHECK, 0, 0), BST_UNCHECKED) << "one frame rate at a time";

    // Language: picking Japanese (after the question) relabels the open dialog.
    HWND language = open_page(dialog, page_language);
    HWND languages = GetDlgItem(language, 1901);
    // CB_GETLBTEXTLEN is checked first so a label never overruns the 64-character buffer; an entry
    // that is too long stays empty and cannot match.
    int count = static_cast<int>(SendMessageW(languages, CB_GETCOUNT, 0, 0));
    int japanese = -1;
    for (int i = 0; i < count; ++i) {
        wchar_t label[64] = {};
        if (SendMessageW(languages, CB_GETLBTEXTLEN, static_cast<WPARAM>(i), 0) < 64)
            SendMessageW(languages, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(label));
        if (std::wcscmp(label, L"日本語") == 0) japanese = i;
    }
    ASSERT_GE(japanese, 0);
    SendMessageW(languages, CB_SETCURSEL, static_cast<WPARAM>(japanese), 0);
    // Posted, because the Information question is modal.
    PostMessageW(language, WM_COMMAND, MAKEWPARAM(1901, CBN_SELCHANGE), reinterpret_cast<LPARAM>(languages));
    EXPECT_TRUE(answer_box(L"Information", IDOK));
    pump_messages(300);
    // The item handles read at the start are reused, so this expects the same entries relabelled.
    // The display and talk pages opened earlier are checked as well.
    EXPECT_EQ(tree_text(host.process.hProcess, tree, items[0]), L"システム");
    EXPECT_EQ(text_of(display, 1102), L"常に手前に表示する");
    EXPECT_EQ(text_of(talk, 1124), L"最速") << "read-outs follow the language";
    // The page is opened again, and the sheet is asked for with the Japanese caption.
    engine = open_engine_sheet(open_page(dialog, page_card), L"キャラクタエンジン");
    ASSERT_NE(engine, nullptr) << "the engine's sheet in Japanese for 1041";
    engine_page = reinterpret_cast<HWND>(SendMessageW(engine, PSM_GETCURRENTPAGEHWND, 0, 0));
    EXPECT_EQ(text_of(engine_page, 3012), L"スクリプトモード");
    close_dialog(engine, IDCANCEL);

    // Moved and closed: the position is kept.
    SetWindowPos(dialog, nullptr, 40, 30, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    pump_messages(200);
    PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    for (int i = 0; i < 50 && IsWindow(dialog); ++i) pump_messages(100);
    EXPECT_FALSE(IsWindow(dialog));
    // The config is read only after finalising.
    ASSERT_TRUE(host.end_with(mascot_command_finalise));

    EXPECT_EQ(ini_value(program, "CONFIG", "MASCOT_SIZE"), "11");
    EXPECT_EQ(ini_value(program, "CONFIG", "DMTIME"), "4");
    EXPECT_EQ(ini_value(program, "CONFIG", "SMTIME"), "1");
    EXPECT_EQ(ini_value(program, "TALK", "TALKFREQUENCY"), "3");
    EXPECT_EQ(ini_value(program, "CONFIG", "TRANSLATE"), "255");
    EXPECT_EQ(ini_value(program, "THEME", "THEME"), "other");
    EXPECT_EQ(ini_value(program, "CHARACTER", "CHARACTER"), "second");
    EXPECT_EQ(ini_value(program, "CONFIG", "LANGUAGE"), "japanese.xml");
    EXPECT_EQ(ini_value(program, "CONFIG", "LIPSYNC"), "0");
    EXPECT_EQ(ini_value(program, "CONFIG", "GAZE"), "0");
    EXPECT_EQ(ini_value(program, "CONFIG", "GAZESTRENGTH"), "30");
    EXPECT_EQ(ini_value(program, "CONFIG", "FRAMERATE"), "30");
    EXPECT_EQ(ini_value(program, "CONFIG", "RENDERER"), "2");
    EXPECT_EQ(ini_value(program, "CONFIG", "FULLSCREEN"), "1");
    EXPECT_EQ(ini_value(program, "STATUS", "SHEET_X"), "40");
    EXPECT_EQ(ini_value(program, "STATUS", "SHEET_Y"), "30");
    // The engine values belong to character "test", whose sheet was applied before the switch.
    std::string engine_ini = program.path("character\\test\\config.ini");
    // The default "?" distinguishes a missing key from one written empty.
    auto engine_value = [&engine_ini](const char* key) {
        char value[260] = {};
        GetPrivateProfileStringA("EXTERNAL", key, "?", value, sizeof value, engine_ini.c_str());
        return std::string(value);
    };
    EXPECT_EQ(engine_value("PROGRAM"), "");
    // The two line-break characters come back as two spaces.
    EXPECT_EQ(engine_value("COMMANDLINE"), "generate  --short") << "one line";
    EXPECT_EQ(engine_value("INPUT"), input);
    EXPECT_EQ(engine_value("OUTPUT"), "");
    EXPECT_EQ(engine_value("NYAN"), "1");

    // The next start: the values are in force; the settings-page command opens a page by number.
    program.write_config({{"CONFIG/TRANSLATE", "150"}, {"CONFIG/MASCOT_SIZE", "0"}});
    running_mascot next(program);
    window = next.window;
    ASSERT_NE(window, nullptr);
    pump_messages(1000);
    EXPECT_EQ(window_alpha(window), 150);
    // The command id goes in the low word and the page number in the high word.
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(mascot_command_settings_page, command_page_events), 0);
    // The caption is in Japanese because the saved language is Japanese; the position comes from
    // SHEET_X and SHEET_Y.
    dialog = wait_for_dialog(L"設定", 10000);
    ASSERT_NE(dialog, nullptr);
    GetWindowRect(dialog, &placed);
    EXPECT_EQ(placed.left, 40);
    EXPECT_EQ(placed.top, 30);
    HWND shown = shown_page(dialog);
    ASSERT_NE(shown, nullptr);
    EXPECT_NE(GetDlgItem(shown, 1202), nullptr) << "page 3 was asked for";
    EXPECT_EQ(text_of(shown, 1204), L"とてもよく");
    // The finalise command is sent while the dialog is still open.
    EXPECT_TRUE(next.end_with(mascot_command_finalise)) << "the exit closes an open dialog";
}
