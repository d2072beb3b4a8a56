// Settings page 16, version: the program's banner, the version line from the
// version resource, the link to the program's guide and the credits, which
// scroll upward while the page is visible.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "mascot_commands.h"
#include "mascot_sheet.h"
#include "nivoapi_system.h"
#include "mascot_sheet_resource.h"

namespace {

// The timer identifier of the credits' scrolling; it runs at 100 ms only while the page is
// visible.
constexpr UINT_PTR credits_timer = 1;

struct version_page {
    HBITMAP banner = nullptr;
    // Timer ticks counted since the page opened; draw_credits turns them into pixels moved.
    int scroll = 0;
    // Empty until the first relabel fills it.
    std::wstring credits;  // the language's credits text
};

// "%s(beta) build %d (%s) %dbit\n%s": description, the file version's third
// number, the internal name, 64 and the legal notice.
std::wstring version_line() {
    module_version version;
    // If the version resource cannot be read, the version line stays empty.
    if (!module_version_read(nullptr, version)) return L"";
    wchar_t line[512];
    std::swprintf(line, 512, L"%ls(beta) build %d (%ls) %dbit\n%ls", version.description.c_str(), version.build,
                  version.internal_name.c_str(), 64, version.copyright.c_str());
    return line;
}

void draw_banner(const DRAWITEMSTRUCT* item, const version_page* data) {
    RECT r = item->rcItem;
    FillRect(item->hDC, &r, GetSysColorBrush(COLOR_BTNFACE));
    BITMAP info{};
    // Without a banner, or with a bitmap of no width, only the face is filled; the width check
    // also keeps the division below from dividing by zero.
    if (!data->banner || !GetObjectW(data->banner, sizeof info, &info) || info.bmWidth <= 0) return;
    int width = r.right - r.left;
    // The banner is stretched to the control's width, keeping its proportions, and centred
    // vertically: a 400 x 100 bitmap in a control 300 wide and 120 tall is drawn 300 x 75,
    // starting 22 pixels below the top.
    int height = info.bmHeight * width / info.bmWidth;
    int top = r.top + ((r.bottom - r.top) - height) / 2;
    HDC from = CreateCompatibleDC(item->hDC);
    HGDIOBJ old = SelectObject(from, data->banner);
    // HALFTONE averages pixels when the bitmap is shrunk, instead of dropping rows and columns.
    SetStretchBltMode(item->hDC, HALFTONE);
    StretchBlt(item->hDC, r.left, top, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(from, old);
    DeleteDC(from);
}

void draw_credits(const DRAWITEMSTRUCT* item, const version_page* data, HWND page) {
    RECT r = item->rcItem;
    // All drawing goes to an off-screen bitmap first and is copied to the control in one BitBlt,
    // so the control does not flicker at each tick.
    HDC dc = CreateCompatibleDC(item->hDC);
    HBITMAP canvas = CreateCompatibleBitmap(item->hDC, r.right - r.left, r.bottom - r.top);
    HGDIOBJ old = SelectObject(dc, canvas);
    RECT whole{0, 0, r.right - r.left, r.bottom - r.top};
    FillRect(dc, &whole, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // This is the page's font, which the relabel handler sets, so the credits follow the
    // language's font.
    HGDIOBJ old_font = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(page, WM_GETFONT, 0, 0)));
    RECT measure = whole;
    // DT_CALCRECT only measures: it gives the height of the wrapped text at the control's width
    // without drawing.
    DrawTextW(dc, data->credits.c_str(), -1, &measure, DT_CENTER | DT_WORDBREAK | DT_CALCRECT);
    int text_height = measure.bottom - measure.top;
    int cycle = text_height + whole.bottom;
    // The text starts just below the bottom edge and rises one pixel a tick until it has left the
    // top, then starts again. With a control 100 high and text 300 high the cycle is 400, and a
    // scroll of 450 puts the text's top 50 pixels below the control's top.
    int offset = cycle > 0 ? data->scroll % cycle : 0;
    RECT text{0, whole.bottom - offset, whole.right, whole.bottom - offset + text_height};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(40, 40, 90));
    DrawTextW(dc, data->credits.c_str(), -1, &text, DT_CENTER | DT_WORDBREAK);
    BitBlt(item->hDC, r.left, r.top, whole.right, whole.bottom, dc, 0, 0, SRCCOPY);
    // The old objects go back into the DC before the canvas and the DC are deleted.
    SelectObject(dc, old_font);
    SelectObject(dc, old);
    DeleteObject(canvas);
    DeleteDC(dc);
}

void begin(HWND page, LPARAM l) {
    sheet_page* record = sheet_page_begin(page, l, 4110);
    auto* data = new version_page;
    record->data = data;
    data->banner = static_cast<HBITMAP>(LoadImageW(record->system->instance, MAKEINTRESOURCEW(IDB_VERSION_BANNER),
                                                   IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    SetDlgItemTextW(page, IDC_VERSION_TEXT, version_line().c_str());
}

// The link's text is the language's; it leads to the guide that comes with
// the program (help.html in the program folder), which the mascot window
// opens as its menu's Help does.
const sheet_text link_text[] = {{IDC_VERSION_LINK, 0}};

// Each tick moves the credits up by one step.
void scroll_credits(HWND page, version_page* data) {
    ++data->scroll;
    // No erase is needed, because draw_credits fills the whole control itself.
    InvalidateRect(GetDlgItem(page, IDC_VERSION_CREDITS), nullptr, FALSE);
}

// The link is drawn blue, on the page's own face.
INT_PTR link_colour(HWND page, HDC dc, HWND control) {
    // FALSE for any other static control leaves its colours to the dialog's default handling.
    if (control != GetDlgItem(page, IDC_VERSION_LINK)) return FALSE;
    SetTextColor(dc, RGB(0, 0, 255));
    SetBkMode(dc, TRANSPARENT);
    return reinterpret_cast<INT_PTR>(GetSysColorBrush(COLOR_BTNFACE));
}

// Over the link the pointer is the hand (IDC_HAND, 32649).
bool link_cursor(HWND page, HWND control) {
    if (control != GetDlgItem(page, IDC_VERSION_LINK)) return false;
    SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
    // DWLP_MSGRESULT set to TRUE tells the system the cursor has been set, so it is not reset to
    // the arrow.
    SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
    return true;
}

bool draw_item(HWND page, const DRAWITEMSTRUCT* item, const version_page* data) {
    // Without the page's state nothing is drawn, and the message is left to default handling.
    if (!data) return false;
    if (item->CtlID == IDC_VERSION_PICTURE) draw_banner(item, data);
    else if (item->CtlID == IDC_VERSION_CREDITS) draw_credits(item, data, page);
    else return false;
    return true;
}

bool link_clicked(HWND page, WPARAM w, const sheet_page* record) {
    if (LOWORD(w) != IDC_VERSION_LINK || HIWORD(w) != STN_CLICKED) return false;
    if (record && record->system->mascot_window)
        PostMessageW(record->system->mascot_window, WM_COMMAND, mascot_command_help, 0);
    return true;
}

void end(HWND page, version_page* data) {
    // Killing a timer that is not running does no harm, so end needs no check first.
    KillTimer(page, credits_timer);
    if (data) {
        if (data->banner) DeleteObject(data->banner);
        delete data;
    }
    sheet_page_end(page);
}

}  // namespace

INT_PTR CALLBACK sheet_version1_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    // Null until begin, called from WM_INITDIALOG, has stored the page's state.
    auto* data = record ? static_cast<version_page*>(record->data) : nullptr;
    switch (message) {
    case WM_INITDIALOG: begin(page, l); return FALSE;
    // Each showing starts the ticks, ten steps a second; leaving stops them, so a hidden page does
    // no drawing.
    case settings_message_showing: SetTimer(page, credits_timer, 100, nullptr); return TRUE;
    case settings_message_leaving: KillTimer(page, credits_timer); return TRUE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), link_text, 1);
        if (record && data)
            data->credits = sheet_language_text(language_group_dialog_sheet, language_text_credits, record->system);
        // The new font becomes the page's own font, which draw_credits asks for with WM_GETFONT.
        SendMessageW(page, WM_SETFONT, w, FALSE);
        return TRUE;
    case WM_TIMER:
        // Only the credits timer moves the text.
        if (data && w == credits_timer) scroll_credits(page, data);
        return TRUE;
    case WM_CTLCOLORSTATIC: return link_colour(page, reinterpret_cast<HDC>(w), reinterpret_cast<HWND>(l));
    case WM_SETCURSOR: return link_cursor(page, reinterpret_cast<HWND>(w)) ? TRUE : FALSE;
    case WM_DRAWITEM: return draw_item(page, reinterpret_cast<DRAWITEMSTRUCT*>(l), data) ? TRUE : FALSE;
    case WM_COMMAND: return link_clicked(page, w, record) ? TRUE : FALSE;
    case WM_DESTROY: end(page, data); return FALSE;
    }
    return FALSE;
}
