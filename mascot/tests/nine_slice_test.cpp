// The talk window's nine-slice background with a theme whose centre piece is
// empty or under one window pixel: the theme is taken, the paint is a handful
// of pieces instead of one per window pixel, and every pixel of the window is
// painted.  The theme is read by the host's theme loader from a program
// folder, and the real talk window paints it on the virtual display.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "mascot_document_theme.h"
#include "mascot_system.h"
#include "mascot_window.h"
#include "mascot_window_paint.h"
#include "nivoapi_dpi.h"
#include "program_fixture.h"

namespace {

constexpr COLORREF border_colour = RGB(40, 120, 200);
constexpr COLORREF centre_colour = RGB(230, 90, 30);
constexpr COLORREF no_source_colour = RGB(255, 255, 0);  // the fill under a piece with no picture behind it

// A 24-bit BMP in the border colour with a centre rectangle in the centre colour.
std::string picture(int w, int h, RECT centre) {
    int row = (w * 3 + 3) / 4 * 4;
    std::string data(static_cast<std::size_t>(row * h), '\0');
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            POINT p{x, h - 1 - y};  // rows are stored bottom up
            COLORREF c = PtInRect(&centre, p) ? centre_colour : border_colour;
            std::size_t at = static_cast<std::size_t>(y * row + x * 3);
            data[at] = static_cast<char>(GetBValue(c));
            data[at + 1] = static_cast<char>(GetGValue(c));
            data[at + 2] = static_cast<char>(GetRValue(c));
        }
    auto u32 = [](std::uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    auto u16 = [](std::uint16_t v) { return std::string{char(v), char(v >> 8)}; };
    return "BM" + u32(54 + static_cast<std::uint32_t>(data.size())) + u32(0) + u32(54) + u32(40) + u32(w) + u32(h) +
           u16(1) + u16(24) + u32(0) + u32(static_cast<std::uint32_t>(data.size())) + u32(2835) + u32(2835) + u32(0) +
           u32(0) + data;
}

std::string theme_document(int margin, const char* scale) {
    std::string m = std::to_string(margin);
    return "<configuration><theme><designs>"
           "<design label=\"text\"><color><red>10</red><green>20</green><blue>30</blue></color></design>"
           "<design label=\"border-light\"><color><red>200</red><green>200</green><blue>200</blue></color></design>"
           "<design label=\"border-shadow\"><color><red>90</red><green>90</green><blue>90</blue></color></design>"
           "<design label=\"key\"><color><red>255</red><green>0</green><blue>255</blue></color></design>"
           "</designs><positions><position label=\"scale\">" +
           std::string(scale) + "</position><position label=\"client\"><rect><left>" + m + "</left><top>" + m +
           "</top><right>" + m + "</right><bottom>" + m +
           "</bottom></rect></position>"
           "<position "
           "label=\"menu\"><rect><left>1</left><top>1</top><right>1</right><bottom>1</bottom></rect></position>"
           "<position label=\"ok\"><rect><left>1</left><top>1</top><right>1</right><bottom>1</bottom></rect></position>"
           "</positions></theme></configuration>";
}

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
    GdiFlush();
    const auto* p = static_cast<const unsigned*>(bits);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = RGB((p[i] >> 16) & 0xFF, (p[i] >> 8) & 0xFF, p[i] & 0xFF);
    SelectObject(memory, old);
    DeleteObject(dib);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The pieces the talk window's paint draws for its size: the same drawing
// into a bitmap of the window's size, counted.
int pieces_for(HWND talk, const mascot_system& s) {
    RECT client;
    GetClientRect(talk, &client);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    int pieces =
        theme_background_draw(memory, s.theme, dpi_factor_of_window(talk) / s.theme.scale, client.right, client.bottom);
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pieces;
}

}  // namespace

TEST(NineSlice, ACentreUnderOnePixelIsPaintedInAFewPiecesAndCoversTheWindow) {
    const struct {
        const char* what;
        int size;           // the picture is size × size
        RECT centre;        // its centre rectangle
        int margin;         // the client margins, all four
        const char* scale;  // the theme's scale position
        int most_pieces;    // the paint's pieces at most (or, below 0, more than -most_pieces)
        COLORREF middle;    // the colour in the middle of the window
    } cases[] = {
        {"margins as wide as the picture", 16, {0, 0, 0, 0}, 16, "100", 9, no_source_colour},
        {"a centre of one pixel", 17, {8, 8, 9, 9}, 8, "100", 9, centre_colour},
        {"a scale that shrinks the picture under a pixel", 64, {16, 16, 48, 48}, 16, "2000000000", 9, centre_colour},
        {"an ordinary theme, tiled", 64, {16, 16, 48, 48}, 16, "100", -9, centre_colour},
    };
    static bool registered = false;
    if (!registered) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = talk_window_procedure;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"NineSliceTalkWindow";
        registered = RegisterClassW(&wc) != 0;
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        program_fixture program;
        program.write_theme("slice");
        program.write("theme\\slice\\document.xml", theme_document(c.margin, c.scale));
        program.write("theme\\slice\\background.bmp", picture(c.size, c.size, c.centre));
        mascot_system system{};
        std::strcpy(system.program_folder, program.folder.c_str());
        ASSERT_EQ(theme_load("slice", &system), 1) << "the theme is taken, not refused";

        HWND talk = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, L"NineSliceTalkWindow", L"",
                                    WS_POPUP, 40, 40, 400, 150, nullptr, nullptr, GetModuleHandleW(nullptr), &system);
        ASSERT_NE(talk, nullptr);
        SetLayeredWindowAttributes(talk, system.theme.key.value(), 0, LWA_COLORKEY);
        int pieces = pieces_for(talk, system);
        if (c.most_pieces >= 0) EXPECT_LE(pieces, c.most_pieces) << "one piece per window pixel would be thousands";
        else EXPECT_GT(pieces, -c.most_pieces) << "an ordinary centre repeats";

        ShowWindow(talk, SW_SHOWNOACTIVATE);
        UpdateWindow(talk);
        pump_messages(300);
        std::vector<COLORREF> shot = capture(talk);
        int unpainted = 0;
        for (COLORREF p : shot) unpainted += p == RGB(0, 0, 0);
        EXPECT_EQ(unpainted, 0) << "every pixel of the window is painted";
        EXPECT_EQ(shot[75 * 400 + 200], c.middle) << std::hex << shot[75 * 400 + 200];
        DestroyWindow(talk);
        pump_messages(50);
        theme_release_images(&system.theme);
    }
}
