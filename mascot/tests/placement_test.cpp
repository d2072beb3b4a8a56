// Where the host's windows may stand: pulled back from off-screen positions,
// standing on the bottom of the work area whatever the move says.
#include <gtest/gtest.h>

#include <windows.h>

#include "mascot_system.h"
#include "mascot_window_input.h"
#include "mascot_window_place.h"

namespace {

// Asked of the primary monitor, so it is the work area that the bottom-keeping test's window lands
// on and whose bottom it is measured against.
RECT primary_work_area() {
    RECT work;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// A real top-level window whose moves pass through the mascot window's rule.
mascot_system* keep_to_bottom_state = nullptr;
// The rule may rewrite the WINDOWPOS before the move takes effect, and returning 0 lets Windows
// apply what it leaves there. While no state is set, the window moves as any window does through
// DefWindowProcW.
LRESULT CALLBACK keeps_to_bottom(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_WINDOWPOSCHANGING && keep_to_bottom_state) {
        mascot_keep_to_bottom(keep_to_bottom_state, reinterpret_cast<WINDOWPOS*>(l));
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

// Without WS_VISIBLE the window stays hidden, but its SetWindowPos calls still send
// WM_WINDOWPOSCHANGING. A second RegisterClassW in the same process fails while the first
// registration stays, so CreateWindowExW still finds the class.
HWND bottom_keeping_window(int width, int height) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = keeps_to_bottom;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"TestKeepsToBottom";
    RegisterClassW(&wc);
    return CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                           wc.hInstance, nullptr);
}

}  // namespace

// A rectangle keeps its size and moves only along the axes where it sticks out. For example, "off
// both ways" is 300 by 100, so its right edge goes to 1280 and its bottom to 800, which gives
// 980,700. One wider than the area keeps its left edge at 0 and its right edge runs on to 1500.
TEST(Placement, RectanglesArePulledTheLeastDistanceIntoTheArea) {
    const RECT area{0, 40, 1280, 800};  // a taskbar on the top edge
    struct pull_case {
        const char* what;
        RECT from;
        RECT to;
    };
    const pull_case cases[] = {
        {"inside stays", {100, 100, 300, 200}, {100, 100, 300, 200}},
        {"left of the screen", {-5000, 100, -4800, 200}, {0, 100, 200, 200}},
        {"right of the screen", {1200, 100, 1400, 200}, {1080, 100, 1280, 200}},
        {"under the taskbar on top", {100, 0, 300, 100}, {100, 40, 300, 140}},
        {"below the screen", {100, 1080, 300, 1180}, {100, 700, 300, 800}},
        {"off both ways", {5000, 5000, 5300, 5100}, {980, 700, 1280, 800}},
        {"wider than the area keeps its left edge on it", {-100, 100, 1400, 200}, {0, 100, 1500, 200}},
    };
    for (const auto& c : cases) {
        RECT got = rect_pulled_into(c.from, area);
        EXPECT_TRUE(EqualRect(&got, &c.to))
            << c.what << ": got " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
    // The bottom of the work area, in screen coordinates whatever edge the taskbar is on.
    EXPECT_EQ(stand_on_bottom_y(area, 240, 0), 560);
    // The expectations give bottom minus height minus the third argument: 760 − 240 − 5 = 515, and
    // 800 − 240 − 0 = 560 whatever the left edge is.
    EXPECT_EQ(stand_on_bottom_y(RECT{0, 0, 1280, 760}, 240, 5), 515);
    EXPECT_EQ(stand_on_bottom_y(RECT{60, 0, 1280, 800}, 240, 0), 560) << "taskbar on the left";
}

// Each kind of move, with or without a size and with or without a move, must end with the bottom
// edge 7 pixels (taskbar_fix) above the work area's bottom, while the height the move asked for,
// or the one kept, stays.
TEST(Placement, TheMascotWindowStandsOnTheBottomWhateverTheMoveSays) {
    mascot_system system{};
    system.taskbar_fix = 7;
    // The window procedure reads this pointer, so it must be set before the window exists and
    // cleared before the local system goes away.
    keep_to_bottom_state = &system;
    HWND window = bottom_keeping_window(120, 90);
    ASSERT_NE(window, nullptr);
    RECT work = primary_work_area();
    struct move_case {
        const char* what;
        int x, y, cx, cy;
        UINT flags;
        int height;
    };
    const move_case moves[] = {
        {"a move to the top edge without a size", 50, 0, 0, 0, SWP_NOSIZE, 90},
        {"a move with a size", 60, 0, 150, 100, 0, 100},
        {"a resize without a move", 0, 0, 130, 110, SWP_NOMOVE, 110},
        {"a move far below the screen without a size", 70, 5000, 0, 0, SWP_NOSIZE, 110},
    };
    for (const auto& m : moves) {
        // SWP_NOZORDER and SWP_NOACTIVATE keep the call to position and size only.
        SetWindowPos(window, nullptr, m.x, m.y, m.cx, m.cy, m.flags | SWP_NOZORDER | SWP_NOACTIVATE);
        RECT r;
        GetWindowRect(window, &r);
        EXPECT_EQ(r.bottom - r.top, m.height) << m.what;
        EXPECT_EQ(r.bottom, work.bottom - 7) << m.what << ": stands on the work area's bottom";
    }
    // Cleared before DestroyWindow, so messages sent during destruction take the default path and
    // never reach the local system.
    keep_to_bottom_state = nullptr;
    DestroyWindow(window);
}

// It starts at −6000,4000, far off any screen. The first pull reports a move and the second
// reports none, because the window is then already on a work area.
TEST(Placement, AWindowOffEveryScreenComesBack) {
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, -6000, 4000, 200, 100, nullptr, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window_pull_onto_screen(window));
    // The expected area is the one nearest the window's starting rectangle, which is where the
    // pull is expected to put it.
    RECT r, work = work_area_near(RECT{-6000, 4000, -5800, 4100});
    GetWindowRect(window, &r);
    RECT inside;
    // The intersection equals the window's rectangle only when the window lies wholly inside the
    // work area.
    IntersectRect(&inside, &r, &work);
    EXPECT_TRUE(EqualRect(&inside, &r)) << "wholly on the work area";
    EXPECT_EQ(r.right - r.left, 200) << "moved, not resized";
    EXPECT_FALSE(window_pull_onto_screen(window)) << "a window on the screen stays";
    DestroyWindow(window);
}
