/*
 * Wraps GDI drawing: filled rectangles, lines and bevel frames, bitmaps stretched whole or in
 * part, 32-bit top-down DIB sections, scaled bitmap copies, and text given as UTF-8. Each function
 * creates the brushes, pens, fonts and memory DCs it needs and selects them into the DC. Before
 * returning it restores the previous selection and modes and deletes its own objects. The caller's
 * DC is left as it was except for the drawing itself and, after show_line, the current pen
 * position.
 */
#include "nivoapi_show.h"

#include "nivoapi_memory.h"
#include "nivoapi_winapiu.h"

// show_text uses this when no font is given: size 12 scaled by the DC's vertical resolution, bold,
// word-wrapped, with an ellipsis where the last line is cut off.
const show_font show_default_font = {12, true, SHIFTJIS_CHARSET, "MS UI Gothic",
                                     DT_WORDBREAK | DT_EDITCONTROL | DT_END_ELLIPSIS};

namespace {

// Width and height come from the bitmap object; false for a null bitmap or when GetObjectW fails.
bool bitmap_size(HBITMAP bitmap, SIZE* size) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return false;
    size->cx = info.bmWidth;
    size->cy = info.bmHeight;
    return true;
}

// Stretches part of a bitmap onto a destination rectangle in colour-on-colour mode.
bool stretch_part(HDC dc, HBITMAP bitmap, int sx, int sy, int sw, int sh, const RECT& to, DWORD rop) {
    HDC source = CreateCompatibleDC(dc);
    if (!source) return false;
    HGDIOBJ old = SelectObject(source, bitmap);
    // COLORONCOLOR drops removed rows and columns instead of blending them; the DC's previous mode
    // is put back afterwards.
    int previous_mode = SetStretchBltMode(dc, COLORONCOLOR);
    BOOL ok = StretchBlt(dc, to.left, to.top, to.right - to.left, to.bottom - to.top, source, sx, sy, sw, sh, rop);
    SetStretchBltMode(dc, previous_mode);
    // The bitmap is deselected before the memory DC is deleted, so the caller can still use it.
    SelectObject(source, old);
    DeleteDC(source);
    return ok != FALSE;
}

}  // namespace

void show_fill_rect(HDC dc, COLORREF color, const RECT* rect) {
    if (!rect) return;
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, rect, brush);
    DeleteObject(brush);
}

void show_line(HDC dc, COLORREF color, int width, POINT from, POINT to) {
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, from.x, from.y, nullptr);
    LineTo(dc, to.x, to.y);
    SelectObject(dc, old);
    DeleteObject(pen);
}

void show_frame(HDC dc, int inset, COLORREF light, COLORREF shadow, const RECT* r) {
    if (!r) return;
    // Light lines run along the top and left edges, shadow lines along the right and bottom, moved
    // in by inset. Example: rect 0,0,100,50 with inset 1 draws shadow from 99,1 to 99,50 and from
    // 1,49 to 99,49.
    show_line(dc, light, 1, {r->left, r->top}, {r->right, r->top});
    show_line(dc, light, 1, {r->left, r->top}, {r->left, r->bottom});
    show_line(dc, shadow, 1, {r->right - inset, r->top + inset}, {r->right - inset, r->bottom});
    show_line(dc, shadow, 1, {r->left + inset, r->bottom - inset}, {r->right - inset, r->bottom - inset});
}

bool show_stretch_bitmap(HDC dc, HBITMAP bitmap, const RECT* rect, DWORD raster_operation) {
    SIZE size;
    if (!rect || !bitmap_size(bitmap, &size)) return false;
    return stretch_part(dc, bitmap, 0, 0, size.cx, size.cy, *rect, raster_operation);
}

HBITMAP show_create_dib(int width, int height, void** bits) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // A negative height asks for a top-down DIB whose first row in memory is the top row; bits
    // receives the pixel pointer, which is null when creation fails.
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* pixels = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bits) *bits = pixels;
    return dib;
}

bool show_draw_bitmap(HDC dc, HBITMAP bitmap, const RECT* rect, int mode) {
    // Every mode other than show_mode_via_dib stretches the bitmap straight onto the DC.
    if (mode != show_mode_via_dib) return show_stretch_bitmap(dc, bitmap, rect, SRCCOPY);
    SIZE size;
    if (!bitmap_size(bitmap, &size)) return false;
    // The bitmap is first copied 1:1 into a new 32-bit DIB, and the copy is what gets stretched,
    // so the final stretch always reads from a DIB whatever the source format.
    HBITMAP copy = show_create_dib(size.cx, size.cy, nullptr);
    if (!copy) return false;
    HDC to = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(to, copy);
    RECT whole{0, 0, size.cx, size.cy};
    show_stretch_bitmap(to, bitmap, &whole, SRCCOPY);
    SelectObject(to, old);
    DeleteDC(to);
    bool ok = show_stretch_bitmap(dc, copy, rect, SRCCOPY);
    DeleteObject(copy);
    return ok;
}

bool show_draw_bitmap_part(HDC dc, HBITMAP bitmap, COLORREF fill, const RECT* source, const RECT* destination) {
    if (!source || !destination) return false;
    show_fill_rect(dc, fill, destination);
    SIZE size;
    if (!bitmap_size(bitmap, &size)) return false;
    // The destination is filled first. A source lying wholly right of or below the bitmap
    // therefore leaves only the fill and still counts as success. Edges past the bitmap are
    // clipped, and the clipped part is stretched over the whole destination.
    if (source->left >= size.cx || source->top >= size.cy) return true;
    LONG right = source->right < size.cx ? source->right : size.cx;
    LONG bottom = source->bottom < size.cy ? source->bottom : size.cy;
    return stretch_part(dc, bitmap, source->left, source->top, right - source->left, bottom - source->top, *destination,
                        SRCCOPY);
}

HBITMAP show_scale_bitmap(HBITMAP bitmap, double factor) {
    SIZE size;
    if (!bitmap_size(bitmap, &size) || factor <= 0) return nullptr;
    // Sizes are truncated: a 101x50 bitmap at 0.5 gives 50x25, while 0.01 gives 1x0 and so returns
    // null. A returned DIB belongs to the caller.
    int width = static_cast<int>(size.cx * factor);
    int height = static_cast<int>(size.cy * factor);
    if (width <= 0 || height <= 0) return nullptr;
    HBITMAP scaled = show_create_dib(width, height, nullptr);
    if (!scaled) return nullptr;
    // The screen DC only serves to create a compatible memory DC and is released right after.
    HDC screen = GetDC(nullptr);
    HDC to = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(to, scaled);
    RECT whole{0, 0, width, height};
    show_stretch_bitmap(to, bitmap, &whole, SRCCOPY);
    SelectObject(to, old);
    DeleteDC(to);
    ReleaseDC(nullptr, screen);
    return scaled;
}

void show_text(HDC dc, COLORREF color, const char* utf8, RECT* rect, const show_font* font) {
    if (!utf8 || !rect) return;
    if (!font) font = &show_default_font;
    wchar_t* wide = winapiu_utf8_to_wide(utf8);
    if (!wide) return;
    wchar_t face[LF_FACESIZE] = {};
    // The face name is converted from UTF-8 and capped at LF_FACESIZE - 1 characters, so the
    // zero-filled array keeps it terminated.
    MultiByteToWideChar(CP_UTF8, 0, font->face ? font->face : "", -1, face, LF_FACESIZE - 1);
    // A negative height asks for character height; size counts pixels at 96 dpi, so size 12 at 144
    // dpi gives -18.
    int height = -(GetDeviceCaps(dc, LOGPIXELSY) * font->size / 96);
    HFONT handle = CreateFontW(height, 0, 0, 0, font->bold ? 800 : FW_DONTCARE, FALSE, FALSE, FALSE, font->charset,
                               OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY, FIXED_PITCH | FF_MODERN, face);
    HGDIOBJ old_font = SelectObject(dc, handle);
    int old_mode = SetBkMode(dc, TRANSPARENT);
    COLORREF old_color = SetTextColor(dc, color);
    // A length of -1 lets DrawTextW measure the zero-terminated wide text itself.
    DrawTextW(dc, wide, -1, rect, font->draw_flags);
    SetTextColor(dc, old_color);
    SetBkMode(dc, old_mode);
    SelectObject(dc, old_font);
    DeleteObject(handle);
    // Released through NIVO_FREE; a block that did not come from memory_malloc would be reported
    // as "No Collect Free" and not freed.
    NIVO_FREE(NIVOAPI_UNIT, wide);
}
