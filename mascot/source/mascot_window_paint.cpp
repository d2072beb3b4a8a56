// The talk window: the speech bubble under the character.  Its background is
// a nine-slice of the theme's picture, the talk text is drawn in FONTNAME at
// FONTSIZE in the theme's text colour, and blended over the background by the
// playing script's fade level.
#include "mascot_window_paint.h"

#include <algorithm>
#include <cstring>

#include "mascot_gicp_talk.h"
#include "mascot_script.h"
#include "mascot_system.h"
#include "nivoapi_charset.h"
#include "nivoapi_dpi.h"
#include "nivoapi_show.h"

namespace {

struct dib {
    HBITMAP bitmap = nullptr;
    unsigned char* bits = nullptr;
    dib(int w, int h) {
        void* p = nullptr;
        bitmap = show_create_dib(w, h, &p);
        bits = static_cast<unsigned char*>(p);
    }
    ~dib() {
        if (bitmap) DeleteObject(bitmap);
    }
};

// Centre pieces smaller than this many window pixels are stretched, not tiled.
constexpr double tile_minimum = 8.0;

void piece(HDC dc, HBITMAP image, int sl, int st, int sr, int sb, int dl, int dt, int dr, int db) {
    RECT source{sl, st, sr, sb}, destination{dl, dt, dr, db};
    show_draw_bitmap_part(dc, image, RGB(255, 255, 0), &source, &destination);
}

}  // namespace

// The nine-slice background; pieces along the edges repeat rather than stretch.
// A theme's margins are clamped to its picture, and a centre piece narrower
// (or lower) than tile_minimum window pixels is stretched over the middle in
// one piece: tiled, a centre of one pixel would take one piece per window
// pixel (seconds per paint, on every reveal tick).  A piece with no source
// pixels (margins as wide as the picture) is still drawn: its fill colour
// covers its place, so no part of the window is left unpainted.
int theme_background_draw(HDC dc, const mascot_theme& theme, double f, int W, int H) {
    BITMAP info{};
    if (!theme.client.image || !GetObjectW(theme.client.image, sizeof info, &info)) return 0;
    int IW = info.bmWidth, IH = info.bmHeight;
    if (IW <= 0 || IH <= 0 || !(f > 0) || f > 64) return 0;
    int L = std::clamp(theme.client.left, 0, IW), R = std::clamp(theme.client.right, 0, IW - L);
    int T = std::clamp(theme.client.top, 0, IH), B = std::clamp(theme.client.bottom, 0, IH - T);
    int lf = static_cast<int>(L * f), tf = static_cast<int>(T * f), rf = static_cast<int>(R * f),
        bf = static_cast<int>(B * f);
    const double centre_x = (IW - L - R) * f, centre_y = (IH - T - B) * f;
    const bool tile_x = centre_x >= tile_minimum, tile_y = centre_y >= tile_minimum;
    int step_x = tile_x ? static_cast<int>(centre_x) : std::max(1, W - rf - lf);
    int step_y = tile_y ? static_cast<int>(centre_y) : std::max(1, H - bf - tf);
    HBITMAP image = theme.client.image;
    int pieces = 0;
    auto draw = [&](int sl, int st, int sr, int sb, int dl, int dt, int dr, int db) {
        piece(dc, image, sl, st, sr, sb, dl, dt, dr, db);
        ++pieces;
    };
    auto row = [&](int st, int sb, int y0, int y1) {
        if (y1 <= y0) return;
        draw(0, st, L, sb, 0, y0, lf, y1);
        for (int x = lf; x < W - rf; x += step_x) draw(L, st, IW - R, sb, x, y0, x + step_x, y1);
        draw(IW - R, st, IW, sb, W - rf, y0, W, y1);
    };
    row(0, T, 0, tf);
    for (int y = tf; y < H - bf; y += step_y) row(T, IH - B, y, y + step_y);
    row(IH - B, IH, H - bf, H);
    return pieces;
}

namespace {

void draw_text(HDC dc, HWND window, const mascot_system* s, const std::wstring& text, RECT area) {
    double d = dpi_factor_of_window(window);
    wchar_t face[LF_FACESIZE] = {};
    charset_utf8_to_utf16(s->font_name, face, LF_FACESIZE);
    HFONT font = CreateFontW(-static_cast<int>(s->font_size * d * 96 / 72 + 0.5), 0, 0, 0, 800, FALSE, FALSE, FALSE,
                             DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                             FIXED_PITCH | FF_MODERN, face);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, s->theme.text.value());
    RECT r{area.left + 20, area.top + 10, area.right - 20, area.bottom - 10};
    HRGN clip = CreateRectRgn(r.left, r.top, r.right, r.bottom);
    SelectClipRgn(dc, clip);
    RECT measure = r;
    DrawTextW(dc, text.c_str(), -1, &measure, DT_WORDBREAK | DT_CALCRECT | DT_NOPREFIX);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    int line = std::max(1, static_cast<int>(metrics.tmHeight + metrics.tmExternalLeading));
    int measured = measure.bottom - measure.top, height = r.bottom - r.top;
    int offset = 0;
    if (measured > height) {
        offset = (measured - height) + line - 1;
        offset -= offset % line;
    }
    RECT draw{r.left, r.top - offset, r.right, r.bottom};
    DrawTextW(dc, text.c_str(), -1, &draw, DT_WORDBREAK | DT_NOPREFIX);  // "&" is text, not a mnemonic mark
    SelectClipRgn(dc, nullptr);
    DeleteObject(clip);
    SelectObject(dc, old);
    DeleteObject(font);
}

LRESULT paint(HWND window, const mascot_system* s) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT client;
    GetClientRect(window, &client);
    int W = client.right, H = client.bottom;
    LRESULT result = 0;
    if (W > 0 && H > 0) {
        dib background(W, H), text(W, H), blend(W, H);
        if (!background.bitmap || !text.bitmap || !blend.bitmap) {
            MASCOT_REPORT("The talk window's images could not be made");
            result = -1;
        } else {
            HDC memory = CreateCompatibleDC(dc);
            HGDIOBJ old = SelectObject(memory, background.bitmap);
            theme_background_draw(memory, s->theme,
                                  dpi_factor_of_window(window) / (s->theme.scale > 0 ? s->theme.scale : 1.0), W, H);
            auto* script = s->script_playing ? static_cast<const mascot_talk_script*>(s->script) : nullptr;
            HBITMAP shown = background.bitmap;
            if (script) {
                GdiFlush();
                std::memcpy(text.bits, background.bits, static_cast<std::size_t>(W) * H * 4);
                SelectObject(memory, text.bitmap);
                RECT area{s->theme.client.left, s->theme.client.top, W - s->theme.client.right,
                          H - s->theme.client.bottom};
                draw_text(memory, window, s, script->display, area);
                GdiFlush();
                double a = script->fade_level / 255.0;
                for (std::size_t i = 0; i < static_cast<std::size_t>(W) * H * 4; i += 4)
                    for (int c = 0; c < 3; ++c)
                        blend.bits[i + c] =
                            static_cast<unsigned char>(background.bits[i + c] * (1 - a) + text.bits[i + c] * a);
                shown = blend.bitmap;
            }
            SelectObject(memory, shown);
            BitBlt(dc, 0, 0, W, H, memory, 0, 0, SRCCOPY);
            SelectObject(memory, old);
            DeleteDC(memory);
        }
    }
    EndPaint(window, &ps);
    return result;
}

}  // namespace

void talk_window_place(HWND talk, const RECT& mascot_rect) {
    int W = mascot_rect.right - mascot_rect.left, H = mascot_rect.bottom - mascot_rect.top;
    int centre = (mascot_rect.left + mascot_rect.right) / 2;
    int width = W < H ? W : W / 2;
    int left = W < H ? centre - W / 2 : centre - W / 4;
    SetWindowPos(talk, nullptr, left, mascot_rect.bottom - H / 3, width, H / 4,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
}

LRESULT CALLBACK talk_window_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    auto* s = reinterpret_cast<mascot_system*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_CREATE:
        SetWindowLongPtrW(window, GWLP_USERDATA,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        return 0;
    case WM_DESTROY: return 0;
    case WM_NCDESTROY: dpi_remember(window, 0); break;
    // The font follows the window's factor at every paint.
    case WM_DPICHANGED:
        dpi_remember(window, LOWORD(w));
        InvalidateRect(window, nullptr, FALSE);
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: return s ? paint(window, s) : DefWindowProcW(window, message, w, l);
    case WM_LBUTTONDOWN:
        // A click on the goodbye ends the program at once.
        if (s && s->exiting) PostMessageW(s->mascot_window, WM_COMMAND, mascot_command_finalise, 0);
        else if (s) talk_click(s);
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}
