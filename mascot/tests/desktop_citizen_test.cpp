// mascot.exe as one program among others on the desktop, in one run: it
// never takes the keyboard from the window the user types in, brings saved
// positions from a lost screen back, stands on the work area's bottom
// whatever a move says, puts its tray icon back after Explorer restarts,
// and steps aside while a fullscreen program is in front.
#include <gtest/gtest.h>

#include <windows.h>
#include <shellapi.h>

#include <string>

#include "program_fixture.h"

namespace {

void pump(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 10) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        Sleep(10);
    }
}

// Waits (pumping this thread's windows) until the condition holds.
template <class Condition>
bool within(DWORD milliseconds, Condition condition) {
    for (DWORD waited = 0; waited < milliseconds; waited += 100) {
        if (condition()) return true;
        pump(100);
    }
    return condition();
}

// Another program's window with a text field that has the keyboard.
struct typing_window {
    HWND frame = nullptr, field = nullptr;
    typing_window() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TestTypingWindow";
        RegisterClassW(&wc);
        frame = CreateWindowExW(0, wc.lpszClassName, L"Notes", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 120,
                                nullptr, nullptr, wc.hInstance, nullptr);
        field = CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 260, 24, frame, nullptr,
                                wc.hInstance, nullptr);
        take_keyboard();
    }
    ~typing_window() { DestroyWindow(frame); }
    void take_keyboard() const {
        SetForegroundWindow(frame);
        SetFocus(field);
        pump(200);
    }
    std::wstring text() const {
        wchar_t buffer[64] = {};
        GetWindowTextW(field, buffer, 64);
        return buffer;
    }
};

void press(WORD key) {
    INPUT stroke[2] = {};
    stroke[0].type = stroke[1].type = INPUT_KEYBOARD;
    stroke[0].ki.wVk = stroke[1].ki.wVk = key;
    stroke[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, stroke, sizeof(INPUT));
    pump(150);
}

RECT work_area() {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

bool inside(const RECT& r, const RECT& area) {
    return r.left >= area.left && r.top >= area.top && r.right <= area.right && r.bottom <= area.bottom;
}

std::string text_of(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// Whether the notification area holds the icon of the window (NIM_MODIFY
// with nothing to change answers only that).
bool tray_holds_icon_of(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 0;
    return Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

// A borderless window over the whole monitor, in front: a game or a video.
HWND fullscreen_program() {
    HMONITOR monitor = MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
    MONITORINFO info{};
    info.cbSize = sizeof info;
    GetMonitorInfoW(monitor, &info);
    const RECT& m = info.rcMonitor;
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, m.left, m.top, m.right - m.left,
                                  m.bottom - m.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    SetForegroundWindow(window);
    return window;
}

// Dark pixels on the screen inside the window: its text.
int ink_on_screen(HWND window) {
    RECT r;
    GetWindowRect(window, &r);
    int width = r.right - r.left, height = r.bottom - r.top;
    if (width <= 0 || height <= 0) return 0;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(memory, dib);
    BitBlt(memory, 0, 0, width, height, screen, r.left, r.top, SRCCOPY | CAPTUREBLT);
    GdiFlush();
    int ink = 0;
    const auto* pixels = static_cast<const unsigned*>(bits);
    for (int i = 0; i < width * height; ++i) {
        unsigned p = pixels[i];
        if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 110) ++ink;
    }
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ink;
}

}  // namespace

TEST(DesktopCitizen, KeepsTheKeyboardStaysOnScreenSurvivesExplorerAndStepsAside) {
    program_fixture program;
    program.write_theme("test");
    program.write_character("test");
    // A Japanese greeting, on a system whose interface fonts have no Japanese.
    program.write(
        "character\\test\\scripts\\script000.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sorvik><event><information>NOTICE</information>"
        "<parameter>START</parameter></event><items><item no=\"1\"><attribute>NORMAL</attribute>"
        "<script>\xE3\x81\x93\xE3\x82\x93\xE3\x81\xAB\xE3\x81\xA1\xE3\x81\xAF</script></item></items></sorvik>");
    // Positions saved on a larger screen set-up that is gone now.
    program.write_config({{"CHARACTER/CHARACTER", "test"},
                          {"THEME/THEME", "test"},
                          {"CONFIG/LANGUAGE", "english.xml"},
                          {"CONFIG/MASCOT_SIZE", "0"},
                          {"STATUS/CONTROLWINDOW", "1"},
                          {"STATUS/STATUSWINDOW", "0"},
                          {"CONFIG/ANTIALIASINGSIZE", "1"},
                          {"CONFIG/GICPLOG", "1"},
                          {"STATUS/MASCOT_X", "-3000"},
                          {"STATUS/CONTROL_X", "4000"},
                          {"STATUS/CONTROL_Y", "-2000"},
                          {"STATUS/STATUS_X", "-5000"},
                          {"STATUS/STATUS_Y", "3000"}});
    typing_window notes;
    running_mascot host(program);
    HWND mascot = host.window;
    ASSERT_NE(mascot, nullptr);
    RECT work = work_area();

    // The greeting starts while the user types elsewhere: the keyboard stays there.
    EXPECT_TRUE(within(10000, [] {
        HWND talk = FindWindowA("TalkWindowClass", nullptr);
        return talk && IsWindowVisible(talk);
    })) << "the greeting shows";
    pump(300);
    EXPECT_EQ(GetForegroundWindow(), notes.frame) << "a talk that starts takes no focus";
    HWND talk = FindWindowA("TalkWindowClass", nullptr);
    EXPECT_TRUE(within(5000, [&] { return talk && ink_on_screen(talk) > 40; })) << "the Japanese greeting has ink";
    press('C');
    press('E');
    EXPECT_EQ(notes.text(), L"ce") << "the keystrokes reach the window the user types in";

    // Saved positions off every screen were pulled back onto the work area.
    RECT r;
    GetWindowRect(mascot, &r);
    EXPECT_TRUE(inside(r, work)) << "mascot window at " << text_of(r);
    EXPECT_EQ(r.bottom, work.bottom) << "standing on the work area's bottom";
    HWND control = FindWindowA("ControlWindowClass", nullptr);
    ASSERT_NE(control, nullptr);
    GetWindowRect(control, &r);
    EXPECT_TRUE(inside(r, work)) << "control window at " << text_of(r);
    HWND status = FindWindowA("SPLASHWINDOWCLASS", nullptr);
    if (status) {
        GetWindowRect(status, &r);
        EXPECT_TRUE(inside(r, work)) << "status window at " << text_of(r);
    }

    // A move to the top edge that keeps the size still stands on the bottom.
    SetWindowPos(mascot, nullptr, work.left + 20, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetWindowRect(mascot, &r);
    EXPECT_EQ(r.bottom, work.bottom) << "after a move without a size: " << text_of(r);
    EXPECT_EQ(r.left, work.left + 20);

    // The displays change while the console is off-screen: it comes back.
    SetWindowPos(control, nullptr, -4000, 5000, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    SendMessageW(mascot, WM_DISPLAYCHANGE, 32, MAKELPARAM(work.right, work.bottom));
    GetWindowRect(control, &r);
    EXPECT_TRUE(inside(r, work)) << "control window after the display change at " << text_of(r);

    // Explorer restarts: its icons are gone until the taskbar says it is back.
    EXPECT_TRUE(tray_holds_icon_of(mascot)) << "the icon is in the notification area";
    NOTIFYICONDATAW gone{};
    gone.cbSize = sizeof gone;
    gone.hWnd = mascot;
    Shell_NotifyIconW(NIM_DELETE, &gone);
    ASSERT_FALSE(tray_holds_icon_of(mascot));
    PostMessageW(mascot, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0);
    EXPECT_TRUE(within(3000, [&] { return tray_holds_icon_of(mascot); })) << "the icon was added again";

    // A fullscreen program in front: the character steps aside, and returns after it.
    HWND game = fullscreen_program();
    EXPECT_TRUE(within(5000, [&] { return !IsWindowVisible(mascot); }))
        << "hidden while the fullscreen program is in front";
    DestroyWindow(game);
    notes.take_keyboard();
    EXPECT_TRUE(within(5000, [&] { return IsWindowVisible(mascot) != FALSE; })) << "back when it has gone";
    EXPECT_EQ(GetForegroundWindow(), notes.frame) << "coming back takes no focus";

    EXPECT_TRUE(host.exit());
}
