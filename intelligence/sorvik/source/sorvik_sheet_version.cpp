// The engine sheet's third page: the banner, the version line from the
// engine's version block and the link to the project's page.
#include <windows.h>
#include <commctrl.h>
#include <shellapi.h>

#include <cwchar>
#include <vector>

#include "nivoapi_system.h"
#include "sorvik_main.h"
#include "sorvik_sheet.h"
#include "sorvik_sheet_resource.h"

namespace {

// One string serves as the link's text, its tooltip and the ShellExecuteW target, so all three
// always agree.
constexpr const wchar_t* project_page = L"https://nivo.invalid/mascot/";

// "%s(beta) build %d %dbit\n%s"; empty without a version block.
std::wstring version_line() {
    // If the module's version block cannot be read, the result is empty and the label stays blank.
    module_version version;
    if (!module_version_read(sorvik_dll.module, version)) return L"";
    wchar_t line[512];
    std::swprintf(line, 512, L"%ls(beta) build %d %dbit\n%ls", version.description.c_str(), version.build, 64,
                  version.copyright.c_str());
    return line;
}

// Fills the item white, then stretches the bitmap to the item's full width, keeping its aspect
// ratio, and centres it vertically.
void draw_banner(const DRAWITEMSTRUCT* item) {
    RECT r = item->rcItem;
    FillRect(item->hDC, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    auto banner =
        static_cast<HBITMAP>(LoadImageW(sorvik_dll.module, MAKEINTRESOURCEW(IDB_ENGINE_BANNER), IMAGE_BITMAP, 0, 0, 0));
    BITMAP info{};
    // A zero width would divide by zero in the height formula; a bitmap that loaded but cannot be
    // read is still deleted.
    if (!banner || !GetObjectW(banner, sizeof info, &info) || info.bmWidth <= 0) {
        if (banner) DeleteObject(banner);
        return;
    }
    int width = r.right - r.left;
    // The multiplication comes before the division to keep precision: a 400×100 bitmap drawn 200
    // wide gives 100*200/400 = 50, and a 90-high item puts it at top + 20.
    int height = info.bmHeight * width / info.bmWidth;
    int top = r.top + ((r.bottom - r.top) - height) / 2;
    HDC from = CreateCompatibleDC(item->hDC);
    // The old object is put back before DeleteDC, so the banner is not still selected when it is
    // deleted.
    HGDIOBJ old = SelectObject(from, banner);
    SetStretchBltMode(item->hDC, HALFTONE);
    StretchBlt(item->hDC, r.left, top, width, height, from, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(from, old);
    DeleteDC(from);
    DeleteObject(banner);
}

// TTF_IDISHWND makes uId the link control's handle; TTF_SUBCLASS lets the tooltip watch that
// control's mouse messages itself, with nothing relayed by the page.
void add_link_tip(HWND page) {
    HWND tip = CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP, CW_USEDEFAULT, CW_USEDEFAULT,
                               CW_USEDEFAULT, CW_USEDEFAULT, page, nullptr, nullptr, nullptr);
    if (!tip) return;
    TTTOOLINFOW info{};
    info.cbSize = sizeof info;
    info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    info.hwnd = page;
    info.uId = reinterpret_cast<UINT_PTR>(GetDlgItem(page, IDC_ENGINE_LINK));
    info.lpszText = const_cast<wchar_t*>(project_page);
    SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
}

}  // namespace

INT_PTR CALLBACK sorvik_sheet_version_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG:
        SetDlgItemTextW(page, IDC_ENGINE_VERSION, version_line().c_str());
        SetDlgItemTextW(page, IDC_ENGINE_LINK, project_page);
        add_link_tip(page);
        return TRUE;
    // Gives the page a white background, to match the banner fill.
    case WM_CTLCOLORDLG: return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    case WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(w);
        // The link is blue and other statics black; the transparent mode lets the white brush show
        // behind the text.
        bool link = reinterpret_cast<HWND>(l) == GetDlgItem(page, IDC_ENGINE_LINK);
        SetTextColor(dc, link ? RGB(0, 0, 255) : RGB(0, 0, 0));
        SetBkMode(dc, TRANSPARENT);
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    }
    case WM_SETCURSOR:
        // The cursor is set only over the link; a TRUE result in DWLP_MSGRESULT stops default
        // handling from setting the arrow again.
        if (reinterpret_cast<HWND>(w) == GetDlgItem(page, IDC_ENGINE_LINK)) {
            SetCursor(LoadCursorW(nullptr, MAKEINTRESOURCEW(32649)));
            SetWindowLongPtrW(page, DWLP_MSGRESULT, TRUE);
            return TRUE;
        }
        return FALSE;
    case WM_DRAWITEM:
        // Other owner-drawn items return FALSE and get default handling.
        if (w != IDC_ENGINE_BANNER) return FALSE;
        draw_banner(reinterpret_cast<DRAWITEMSTRUCT*>(l));
        return TRUE;
    case WM_COMMAND:
        // Opens the page with the shell's default handler for it.
        if (LOWORD(w) == IDC_ENGINE_LINK && HIWORD(w) == STN_CLICKED) {
            ShellExecuteW(page, L"open", project_page, nullptr, nullptr, SW_SHOWNORMAL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
