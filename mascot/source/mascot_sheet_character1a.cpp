// Settings page 10, the current character's card: its name, version and
// craftsman over the card picture, and a button picture that opens the
// character engine's own settings through its configuration export.
#include <windows.h>
#include <windowsx.h>

#include <string>

#include "mascot_document.h"
#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"
#include "nivoapi_charset.h"
#include "nivoapi_dpi.h"
#include "nivoapi_path.h"

namespace {

// The signature of the engine module's "configuration" export: it is called with the page as
// parent window and the language number cut to a WORD.
typedef int (*configuration_entry)(HWND parent, WORD language);

// Per-page state. It hangs on the sheet record's data from begin until end deletes it. The three
// texts start as "-" and are refilled from the character's document.xml each time the page is
// shown.
struct card_page {
    HBITMAP card = nullptr, button = nullptr;
    char name[256] = "-", version[256] = "-", craftsman[256] = "-";
};

// Converts with two calls. The first asks for the length in UTF-16 units, counting the terminating
// null. The second fills a string of that size, which is then shortened by one so the null is not
// part of the text. A zero or failed count gives an empty string.
std::wstring wide_utf8(const char* utf8) {
    int units = charset_utf8_to_utf16(utf8, nullptr, 0);
    if (units <= 0) return L"";
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    charset_utf8_to_utf16(utf8, text.data(), units);
    text.resize(static_cast<std::size_t>(units) - 1);
    return text;
}

// The path is the program folder, then "character", the current character's folder and
// "document.xml". When it does not fit into 260 bytes nothing is read, and the fields keep what
// show left in them.
void read_document(card_page* data, const mascot_system* s) {
    char path[260];
    if (!path_join(path, sizeof path, {s->program_folder, "character", s->character, "document.xml"}, MASCOT_UNIT))
        return;
    document_get_information(document_name, data->name, sizeof data->name, path);
    document_get_information(document_version, data->version, sizeof data->version, path);
    document_get_information(document_craftsman, data->craftsman, sizeof data->craftsman, path);
}

// The button picture's place: 80 x 28 (times the DPI factor), 5 pixels in from the bottom right.
RECT button_rect(HWND card) {
    RECT r;
    GetClientRect(card, &r);
    double f = dpi_factor_of_window(card);
    // At a factor of 1.5 the button is 120 x 42 pixels; the 5-pixel margin itself is not scaled.
    int w = static_cast<int>(80 * f), h = static_cast<int>(28 * f);
    return {r.right - 5 - w, r.bottom - 5 - h, r.right - 5, r.bottom - 5};
}

void stretch(HDC dc, HBITMAP picture, const RECT& r) {
    BITMAP info{};
    // A null picture, or one GetObjectW cannot describe, is skipped, so a missing resource leaves
    // only the background. Otherwise the whole bitmap is scaled into r with halftoning.
    if (!picture || !GetObjectW(picture, sizeof info, &info)) return;
    HDC from = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(from, picture);
    SetStretchBltMode(dc, HALFTONE);
    StretchBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    // The memory dc's original bitmap goes back before DeleteDC, so the picture is not left
    // selected into a deleted dc and stays usable for the next paint.
    SelectObject(from, old);
    DeleteDC(from);
}

void draw_card(const DRAWITEMSTRUCT* item, const card_page* data, HWND page) {
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    // White goes under everything, so the text stays readable where the card picture is missing.
    FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    stretch(dc, data->card, r);
    HFONT font = reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0));
    LOGFONTW bold_face{};
    // The bold face copies the page's font. When the page has none, the zeroed LOGFONTW gives a
    // default face with only the weight set.
    if (font) GetObjectW(font, sizeof bold_face, &bold_face);
    bold_face.lfWeight = FW_BOLD;
    HFONT bold = CreateFontIndirectW(&bold_face);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(dc, bold);
    std::wstring title = wide_utf8(data->name) + L" " + wide_utf8(data->version);
    RECT line{r.left + 12, r.top + 10, r.right - 12, r.bottom};
    // Name and version share one bold line, cut with an ellipsis when it is wider than the card
    // less 12 pixels on each side.
    DrawTextW(dc, title.c_str(), -1, &line, DT_SINGLELINE | DT_END_ELLIPSIS);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
    // The craftsman line goes one bold line height plus 4 pixels below the title, in the page's
    // normal font and right-aligned.
    line.top += metrics.tmHeight + 4;
    std::wstring craftsman = wide_utf8(data->craftsman);
    DrawTextW(dc, craftsman.c_str(), -1, &line, DT_SINGLELINE | DT_RIGHT | DT_END_ELLIPSIS);
    // This is the same rectangle the subclass tests the cursor and the clicks against, so the
    // drawn button and the hit area agree.
    RECT button = button_rect(item->hwndItem);
    stretch(dc, data->button, button);
    const sheet_page* record = sheet_page_of(page);
    // Without a sheet record a null system is passed for the caption lookup.
    std::wstring caption = sheet_language_text(4106, IDC_CARD, record ? record->system : nullptr);
    SetTextColor(dc, RGB(255, 255, 255));
    DrawTextW(dc, caption.c_str(), -1, &button, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
    // The dc's original font is restored before the bold one is deleted, since a font still
    // selected into a dc must not be deleted.
    SelectObject(dc, old);
    DeleteObject(bold);
}

void open_engine_settings(HWND page, const mascot_system* s) {
    // Nothing happens without a loaded engine module, or when the module has no "configuration"
    // export.
    if (!s->engine) return;
    auto entry =
        reinterpret_cast<configuration_entry>(reinterpret_cast<void*>(GetProcAddress(s->engine, "configuration")));
    if (entry) entry(page, static_cast<WORD>(s->language_id));
}

// The card is a static control: the hand over the button and the click on it
// come through its subclass.
LRESULT CALLBACK card_subclass(HWND card, UINT message, WPARAM w, LPARAM l) {
    // begin stored the static's original procedure in this property; every message not handled
    // here is passed on to it.
    auto previous = reinterpret_cast<WNDPROC>(GetPropW(card, L"NivoCardProc"));
    if (message == WM_SETCURSOR) {
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(card, &p);
        RECT button = button_rect(card);
        // Returning TRUE stops the static's own handling from putting its class cursor back;
        // outside the button the message falls through unchanged.
        if (PtInRect(&button, p)) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
            return TRUE;
        }
    }
    // A click inside the button is consumed and opens the engine's settings for the page that
    // holds the card. A click elsewhere falls through to the static.
    if (message == WM_LBUTTONUP) {
        POINT p{GET_X_LPARAM(l), GET_Y_LPARAM(l)};
        RECT button = button_rect(card);
        HWND page = GetParent(card);
        if (PtInRect(&button, p)) {
            if (sheet_page* record = sheet_page_of(page)) open_engine_settings(page, record->system);
            return 0;
        }
    }
    // On the last message the property is removed and the original procedure is put back before it
    // handles WM_NCDESTROY itself.
    if (message == WM_NCDESTROY) {
        RemovePropW(card, L"NivoCardProc");
        SetWindowLongPtrW(card, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    return CallWindowProcW(previous, card, message, w, l);
}

HBITMAP load_picture(HINSTANCE instance, int id) {
    // LR_CREATEDIBSECTION loads the bitmap as a DIB section; end deletes both pictures.
    return static_cast<HBITMAP>(LoadImageW(instance, MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
}

// The card is subclassed for its button (card_subclass).
void begin(HWND page, LPARAM l) {
    // The card data is hung on the record, so the dialog procedure finds it for every later
    // message through sheet_page_of.
    sheet_page* record = sheet_page_begin(page, l, 4106);
    auto* data = new card_page;
    record->data = data;
    data->card = load_picture(record->system->instance, IDB_CARD);
    data->button = load_picture(record->system->instance, IDB_CARD_BUTTON);
    HWND card = GetDlgItem(page, IDC_CARD);
    // The original procedure must be saved before it is replaced, because card_subclass reads it
    // back on every message.
    SetPropW(card, L"NivoCardProc", reinterpret_cast<HANDLE>(GetWindowLongPtrW(card, GWLP_WNDPROC)));
    SetWindowLongPtrW(card, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(card_subclass));
}

// The character may have changed since the dialog opened.
void show(HWND page, card_page* data, const mascot_system* s) {
    *data->name = *data->version = *data->craftsman = 0;
    // The fields were cleared first, so a missing document shows empty text rather than the
    // previous character's.
    read_document(data, s);
    // Invalidating the card makes draw_card run again with the new texts.
    InvalidateRect(GetDlgItem(page, IDC_CARD), nullptr, TRUE);
}

// Runs on WM_DESTROY. data is null when begin never attached it, and sheet_page_end runs either
// way.
void end(HWND page, card_page* data) {
    if (data) {
        if (data->card) DeleteObject(data->card);
        if (data->button) DeleteObject(data->button);
        delete data;
    }
    sheet_page_end(page);
}

}  // namespace

INT_PTR CALLBACK sheet_character1a_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    // data stays null until WM_INITDIALOG has attached it, so each handler below checks it.
    auto* data = record ? static_cast<card_page*>(record->data) : nullptr;
    switch (message) {
    case WM_INITDIALOG: begin(page, l); return FALSE;
    case settings_message_showing:
        if (data) show(page, data, record->system);
        return TRUE;
    case settings_message_relabel:
        // The new font arrives in w. It is also set as the page's font, so draw_card's WM_GETFONT
        // returns it, and the card is then repainted with it.
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), nullptr, 0);
        SendMessageW(page, WM_SETFONT, w, FALSE);
        InvalidateRect(GetDlgItem(page, IDC_CARD), nullptr, TRUE);
        return TRUE;
    case WM_DRAWITEM:
        // Only the card is owner-drawn; any other item is left to the dialog.
        if (!data || w != IDC_CARD) return FALSE;
        draw_card(reinterpret_cast<DRAWITEMSTRUCT*>(l), data, page);
        return TRUE;
    case WM_DESTROY: end(page, data); return FALSE;
    }
    return FALSE;
}
