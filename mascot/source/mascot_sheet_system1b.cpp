// Settings page 2: the talk font (applied by its button), the talk speed
// (stored at every move, the talk timers restarted on release) and the status
// window with its text colour.
#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>

#include <iterator>
#include <set>
#include <string>

#include "mascot_gicp_talk.h"
#include "mascot_script.h"
#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"
#include "mascot_window_timer.h"
#include "mascot_window_status.h"
#include "nivoapi_charset.h"
#include "nivoapi_string.h"

namespace {

// Page 2 of the settings sheet, for the talk font, talk speed and status window. A font or size
// change only enables the Apply button. apply_font then stores the choice and ends the current
// talk with talk_status_break. Each speed bar stores its value at every move, and the script timer
// is restarted only on release. The status window box shows or hides that window at once and
// enables the colour button. That button is owner-drawn with a swatch of the text colour.
const sheet_text texts[] = {
    {IDC_FONT_GROUP, 0},   {IDC_FONT_SIZE_LABEL, IDC_FONT_SIZE},
    {IDC_FONT_APPLY, 0},   {IDC_SPEED_GROUP, 0},
    {IDC_DMTIME_LABEL, 0}, {IDC_SMTIME_LABEL, 0},
    {IDC_EMTIME_LABEL, 0}, {IDC_STATUS_GROUP, 0},
    {IDC_STATUSWINDOW, 0}, {IDC_TEXTCOLOR, 0},
};

// Names starting with '@' are the vertical-writing variants of fonts and are left out. The set
// drops the repeats that enumeration yields for several styles of one family, and it sorts the
// names. Returning 1 keeps the enumeration going.
int CALLBACK add_family(const LOGFONTW* font, const TEXTMETRICW*, DWORD, LPARAM names) {
    if (font->lfFaceName[0] != L'@') reinterpret_cast<std::set<std::wstring>*>(names)->insert(font->lfFaceName);
    return 1;
}

// With an empty face name and SHIFTJIS_CHARSET, every family that has that character set is listed
// once.
void fill_fonts(HWND page, const mascot_system* s) {
    std::set<std::wstring> names;
    LOGFONTW wanted{};
    wanted.lfCharSet = SHIFTJIS_CHARSET;
    HDC dc = GetDC(page);
    EnumFontFamiliesExW(dc, &wanted, add_family, reinterpret_cast<LPARAM>(&names), 0);
    ReleaseDC(page, dc);
    HWND list = GetDlgItem(page, IDC_FONT_LIST);
    for (const std::wstring& name : names) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name.c_str()));
    wchar_t current[LF_FACESIZE] = {};
    charset_utf8_to_utf16(s->font_name, current, LF_FACESIZE);
    LRESULT index = SendMessageW(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(current));
    // If the stored name is not in the list, for example after that font was removed, the first
    // entry is selected instead.
    SendMessageW(list, CB_SETCURSEL, index == CB_ERR ? 0 : static_cast<WPARAM>(index), 0);
    SetDlgItemInt(page, IDC_FONT_SIZE, static_cast<UINT>(s->font_size), FALSE);
}

// A face name is copied only if it fits in 64 wide characters with its terminator. A size outside
// 1..199, or text that is not a number, leaves font_size unchanged. The button is disabled again
// until the next change.
void apply_font(HWND page, mascot_system* s) {
    wchar_t face[64] = {};
    HWND list = GetDlgItem(page, IDC_FONT_LIST);
    LRESULT index = SendMessageW(list, CB_GETCURSEL, 0, 0);
    if (index != CB_ERR && SendMessageW(list, CB_GETLBTEXTLEN, static_cast<WPARAM>(index), 0) < 64) {
        SendMessageW(list, CB_GETLBTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(face));
        charset_utf16_to_utf8(face, s->font_name, static_cast<int>(sizeof s->font_name));
    }
    BOOL ok = FALSE;
    UINT size = GetDlgItemInt(page, IDC_FONT_SIZE, &ok, FALSE);
    if (ok && size > 0 && size < 200) s->font_size = static_cast<int>(size);
    talk_finish(s, talk_status_break);
    EnableWindow(GetDlgItem(page, IDC_FONT_APPLY), FALSE);
}

// Each bar runs 1..4 and its read-out takes position - 1, so pace 4 shows entry 3.
void show_speed(HWND page) {
    const int bars[3][2] = {
        {IDC_DMTIME, IDC_DMTIME_READOUT}, {IDC_SMTIME, IDC_SMTIME_READOUT}, {IDC_EMTIME, IDC_EMTIME_READOUT}};
    for (const auto& bar : bars)
        sheet_readout(page, bar[1], bar[1], static_cast<int>(SendDlgItemMessageW(page, bar[0], TBM_GETPOS, 0, 0)) - 1);
}

// Trackbars other than the three speed bars fall to the default case, so they neither store a
// value nor restart the timer.
void track(HWND page, mascot_system* s, const sheet_track_event& e) {
    show_speed(page);
    // The pace is stored at every move; the timers take it when the thumb is released.
    switch (e.control) {
    case IDC_DMTIME: s->dm_time = e.position; break;
    case IDC_SMTIME: s->sm_time = e.position; break;
    case IDC_EMTIME: s->em_time = e.position; break;
    default: return;
    }
    if (e.release && s->mascot_window) timer_control(timer_script_restart, s->mascot_window, s);
}

// The colour button follows the status window switch, so a colour can be chosen only while that
// window is on.
void switch_status_window(HWND page, mascot_system* s) {
    s->status_window_on = sheet_checked(page, IDC_STATUSWINDOW);
    EnableWindow(GetDlgItem(page, IDC_TEXTCOLOR), s->status_window_on);
    status_window_show(s->status_window, s->status_window_on != 0);
}

// The custom colours come from the settings, so colours added in the dialog are kept between
// openings. CC_RGBINIT opens the dialog on the current colour. On cancel nothing changes. The
// button is invalidated so its swatch is repainted.
void choose_colour(HWND page, mascot_system* s) {
    CHOOSECOLORW choice{};
    choice.lStructSize = sizeof choice;
    choice.hwndOwner = page;
    choice.rgbResult = static_cast<COLORREF>(s->text_color);
    choice.lpCustColors = s->settings.custom_colours;
    choice.Flags = CC_FULLOPEN | CC_RGBINIT;
    if (!ChooseColorW(&choice)) return;
    s->text_color = static_cast<int>(choice.rgbResult);
    if (s->status_window) status_window_set_color(s->status_window, choice.rgbResult);
    InvalidateRect(GetDlgItem(page, IDC_TEXTCOLOR), nullptr, TRUE);
}

// The colour button: a swatch of TEXTCOLOR beside its caption.
void draw_colour_button(const DRAWITEMSTRUCT* item, const mascot_system* s) {
    HDC dc = item->hDC;
    RECT r = item->rcItem;
    UINT state = DFCS_BUTTONPUSH | ((item->itemState & ODS_SELECTED) ? DFCS_PUSHED : 0);
    DrawFrameControl(dc, &r, DFC_BUTTON, state);
    // The swatch is a square inset 4 pixels, with side height - 8. A 23-pixel button gets a
    // 15-pixel swatch, and the caption is centred in the rest.
    int side = (r.bottom - r.top) - 8;
    RECT swatch{r.left + 4, r.top + 4, r.left + 4 + side, r.top + 4 + side};
    bool enabled = !(item->itemState & ODS_DISABLED);
    // A disabled button shows its swatch in the face colour, so the stored colour is hidden.
    HBRUSH brush = CreateSolidBrush(enabled ? static_cast<COLORREF>(s->text_color) : GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &swatch, brush);
    DeleteObject(brush);
    FrameRect(dc, &swatch, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    wchar_t caption[128] = {};
    GetWindowTextW(item->hwndItem, caption, 128);
    RECT text{swatch.right + 4, r.top, r.right - 4, r.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextW(dc, caption, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    if (item->itemState & ODS_FOCUS) {
        RECT focus = r;
        InflateRect(&focus, -2, -2);
        DrawFocusRect(dc, &focus);
    }
}

// 4099 is passed to sheet_page_begin. The three bars get the range 1..4.
void begin(HWND page, LPARAM l) {
    mascot_system* s = sheet_page_begin(page, l, 4099)->system;
    fill_fonts(page, s);
    sheet_set_track(page, IDC_DMTIME, 1, 4, s->dm_time);
    sheet_set_track(page, IDC_SMTIME, 1, 4, s->sm_time);
    sheet_set_track(page, IDC_EMTIME, 1, 4, s->em_time);
    sheet_set_check(page, IDC_STATUSWINDOW, s->status_window_on);
    EnableWindow(GetDlgItem(page, IDC_TEXTCOLOR), s->status_window_on);
    // Filling the controls above is not a change by the user.
    EnableWindow(GetDlgItem(page, IDC_FONT_APPLY), FALSE);
}

// The font's Apply button is enabled by a change of the font or its size.
bool command(HWND page, mascot_system* s, WPARAM w) {
    switch (LOWORD(w)) {
    case IDC_FONT_LIST:
        if (HIWORD(w) == CBN_SELCHANGE) EnableWindow(GetDlgItem(page, IDC_FONT_APPLY), TRUE);
        return true;
    case IDC_FONT_SIZE:
        if (HIWORD(w) == EN_CHANGE) EnableWindow(GetDlgItem(page, IDC_FONT_APPLY), TRUE);
        return true;
    case IDC_FONT_APPLY: apply_font(page, s); return true;
    case IDC_STATUSWINDOW: switch_status_window(page, s); return true;
    case IDC_TEXTCOLOR: choose_colour(page, s); return true;
    default: return false;
    }
}

}  // namespace

// For WM_DRAWITEM, w holds the control number, so only the colour button is drawn here.
INT_PTR CALLBACK sheet_system1b_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG: begin(page, l); return FALSE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, static_cast<int>(std::size(texts)));
        show_speed(page);
        return TRUE;
    case WM_HSCROLL:
        if (record) track(page, record->system, sheet_track(w, l));
        return TRUE;
    case WM_DRAWITEM:
        if (!record || w != IDC_TEXTCOLOR) return FALSE;
        draw_colour_button(reinterpret_cast<DRAWITEMSTRUCT*>(l), record->system);
        return TRUE;
    case WM_COMMAND: return record && command(page, record->system, w) ? TRUE : FALSE;
    case WM_DESTROY: sheet_page_end(page); return FALSE;
    }
    return FALSE;
}
