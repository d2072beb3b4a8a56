// UTF-8 text into real windows and the GDI drawing helpers, read back pixel by pixel.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "nivoapi_memory.h"
#include "nivoapi_show.h"
#include "nivoapi_winapiu.h"

namespace {

// A 32-bit memory canvas whose pixels can be read directly.
struct canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old = nullptr;
    unsigned* pixels = nullptr;
    // The canvas is 32 bits per pixel, so a row is exactly width pixels and pixel (x, y) sits at y
    // * width + x.
    int width, height;

    canvas(int w, int h) : width(w), height(h) {
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        // show_create_dib hands back the bitmap's pixel memory through bits, and the test reads
        // the drawing directly from that memory.
        bitmap = show_create_dib(w, h, &bits);
        pixels = static_cast<unsigned*>(bits);
        // The bitmap first selected into the DC is kept so the destructor can put it back.
        old = SelectObject(dc, bitmap);
    }
    ~canvas() {
        // Per GDI rules a bitmap must not be deleted while it is selected into a DC, so the old
        // one is restored first.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    // The pixel as a COLORREF (0x00BBGGRR).
    COLORREF at(int x, int y) const {
        // GDI may batch drawing calls, so they are flushed before the memory is read.
        GdiFlush();
        unsigned p = pixels[y * width + x];
        // The pixel holds red in bits 16 to 23 and blue in bits 0 to 7, the reverse of COLORREF,
        // so the channels are swapped.
        return RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF);
    }
};

HBITMAP solid_bitmap(int w, int h, COLORREF color) {
    canvas c(w, h);
    RECT all{0, 0, w, h};
    show_fill_rect(c.dc, color, &all);
    // CopyImage makes an independent DIB, so the result outlives the canvas that is destroyed on
    // return.
    HBITMAP copy = static_cast<HBITMAP>(CopyImage(c.bitmap, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    return copy;
}

}  // namespace

TEST(WindowText, Utf8ReachesTheWindowAsUnicode) {
    HWND window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(winapiu_set_window_text(window, "\xE3\x83\x9E\xE3\x82\xB9\xE3\x82\xB3\xE3\x83\x83\xE3\x83\x88"));
    wchar_t text[32] = {};
    GetWindowTextW(window, text, 32);
    EXPECT_STREQ(text, L"\u30DE\u30B9\u30B3\u30C3\u30C8");
    EXPECT_TRUE(winapiu_set_window_text(window, "\xF0\x9F\x98\x80\x80"));
    GetWindowTextW(window, text, 32);
    // The four-byte sequence becomes a UTF-16 surrogate pair and the lone continuation byte
    // becomes U+FFFD.
    EXPECT_STREQ(text, L"\xD83D\xDE00\xFFFD") << "an emoji as its pair, a stray byte as one replacement";
    winapiu_set_window_int(window, -17);
    GetWindowTextW(window, text, 32);
    EXPECT_STREQ(text, L"-17");
    DestroyWindow(window);
    EXPECT_EQ(memory_live_count(), 0u);
}

TEST(WindowText, CheckBoxesEnableTheirControls) {
    HWND box = CreateWindowExW(0, L"BUTTON", L"", WS_POPUP | BS_AUTOCHECKBOX, 0, 0, 20, 20, nullptr, nullptr, nullptr,
                               nullptr);
    HWND controls[2] = {
        CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr),
        CreateWindowExW(0, L"EDIT", L"", WS_POPUP, 0, 0, 20, 20, nullptr, nullptr, nullptr, nullptr),
    };
    // An unchecked box is expected to disable every listed control.
    winapiu_set_check_and_enable(box, 0, controls, 2);
    EXPECT_FALSE(winapiu_is_checked(box));
    EXPECT_FALSE(IsWindowEnabled(controls[1]));
    winapiu_set_check(box, 1);
    // The call returns true when the box is checked and enables the listed controls.
    EXPECT_TRUE(winapiu_enable_by_check(box, controls, 2));
    EXPECT_TRUE(IsWindowEnabled(controls[0]));
    EXPECT_TRUE(IsWindowEnabled(controls[1]));
    for (HWND w : {box, controls[0], controls[1]}) DestroyWindow(w);
}

TEST(Show, NineSlicePieceBeyondTheBitmapLeavesTheFill) {
    HBITMAP picture = solid_bitmap(8, 8, RGB(200, 10, 10));
    canvas target(16, 16);
    RECT inside_source{2, 2, 6, 6}, destination{0, 0, 8, 8};
    // The 4×4 middle of the picture is stretched over the 8×8 destination, so (4, 4) shows the
    // picture's color.
    EXPECT_TRUE(show_draw_bitmap_part(target.dc, picture, RGB(0, 0, 255), &inside_source, &destination));
    EXPECT_EQ(target.at(4, 4), RGB(200, 10, 10));

    // The source starts at x = 8, just past the 8-pixel-wide picture, so the test expects the
    // destination to show only the green fill.
    RECT beyond{8, 0, 12, 4}, elsewhere{8, 8, 16, 16};
    show_draw_bitmap_part(target.dc, picture, RGB(0, 255, 0), &beyond, &elsewhere);
    EXPECT_EQ(target.at(12, 12), RGB(0, 255, 0));

    // A source reaching past the bitmap is cut to it, not smeared with garbage.
    RECT overhanging{4, 4, 100, 100}, right_half{8, 0, 16, 8};
    // The source is cut to 4..8 of the picture, so the right half (x 8..15) gets the picture's red
    // up to (15, 7).
    show_draw_bitmap_part(target.dc, picture, RGB(0, 0, 0), &overhanging, &right_half);
    EXPECT_EQ(target.at(15, 7), RGB(200, 10, 10));
    DeleteObject(picture);
}

TEST(Show, FrameScaleAndText) {
    canvas target(40, 40);
    RECT all{0, 0, 40, 40};
    show_fill_rect(target.dc, RGB(255, 255, 255), &all);
    RECT box{5, 5, 30, 30};
    // With an inset of 1 on the box 5..30, the light edge is the row y = 5 and the column x = 5,
    // and the shadow is x = 29 and y = 29.
    show_frame(target.dc, 1, RGB(255, 0, 0), RGB(0, 0, 255), &box);
    EXPECT_EQ(target.at(10, 5), RGB(255, 0, 0)) << "light edge along the top";
    EXPECT_EQ(target.at(5, 10), RGB(255, 0, 0)) << "light edge down the left";
    EXPECT_EQ(target.at(29, 10), RGB(0, 0, 255)) << "shadow at x = right - inset";
    EXPECT_EQ(target.at(10, 29), RGB(0, 0, 255)) << "shadow at y = bottom - inset";
    EXPECT_EQ(target.at(15, 15), RGB(255, 255, 255));

    HBITMAP picture = solid_bitmap(10, 6, RGB(1, 2, 3));
    // The 10×6 picture scaled by 1.5 gives 15×9 at 32 bits per pixel.
    HBITMAP scaled = show_scale_bitmap(picture, 1.5);
    BITMAP info{};
    ASSERT_TRUE(GetObjectW(scaled, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 15);
    EXPECT_EQ(info.bmHeight, 9);
    EXPECT_EQ(info.bmBitsPixel, 32);
    DeleteObject(scaled);
    DeleteObject(picture);

    canvas text(120, 30);
    RECT whole{0, 0, 120, 30};
    show_fill_rect(text.dc, RGB(255, 255, 255), &whole);
    show_text(text.dc, RGB(0, 0, 0), "Hello", &whole);
    int dark = 0;
    // Dark pixels are counted by their red channel on the white background, and more than 20 of
    // them means the text reached the canvas.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 120; ++x)
            if (GetRValue(text.at(x, y)) < 128) ++dark;
    EXPECT_GT(dark, 20) << "the text was drawn";
    EXPECT_EQ(memory_live_count(), 0u);
}
