// GDI drawing helpers.  Each call makes and releases its own device contexts,
// pens, brushes and fonts; it runs on whichever thread owns the target.
#pragma once

#include <windows.h>

// Font of show_text; size is in pixels at 96 DPI.
struct show_font {
    int size;
    bool bold;
    BYTE charset;
    const char* face;
    UINT draw_flags;
};

// The font used when show_text is given none.
extern const show_font show_default_font;

enum show_mode { show_mode_copy = 0, show_mode_via_dib = 5 };

void show_fill_rect(HDC dc, COLORREF color, const RECT* rect);
void show_line(HDC dc, COLORREF color, int width, POINT from, POINT to);
void show_frame(HDC dc, int inset, COLORREF light, COLORREF shadow, const RECT* rect);
bool show_stretch_bitmap(HDC dc, HBITMAP bitmap, const RECT* rect, DWORD raster_operation);
bool show_draw_bitmap(HDC dc, HBITMAP bitmap, const RECT* rect, int mode = show_mode_copy);
bool show_draw_bitmap_part(HDC dc, HBITMAP bitmap, COLORREF fill, const RECT* source, const RECT* destination);
// A new 32-bit DIB of the bitmap's size times factor holding the stretched picture.
HBITMAP show_scale_bitmap(HBITMAP bitmap, double factor);
// A new 32-bit top-down DIB section; bits receives its pixels (BGRA rows).
HBITMAP show_create_dib(int width, int height, void** bits);
void show_text(HDC dc, COLORREF color, const char* utf8, RECT* rect, const show_font* font = nullptr);
