// Settings page 1, graphics and display: window size and anti-aliasing (used
// at the next start), staying on top, the talk window and the transparency
// (both at once).
#include <windows.h>
#include <commctrl.h>

#include <iterator>

#include "mascot_model_draw.h"
#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"

namespace {

// Page 1 of the settings sheet, for size, anti-aliasing, transparency, staying on top and the talk
// window. At WM_INITDIALOG, fill copies the settings from mascot_system into the controls.
// Trackbar read-outs are redrawn at every move, but a value is stored only when the thumb is
// released. The transparency is applied to the character window at that moment. The check boxes
// are stored and applied to their windows as soon as they are clicked, and a new size is stored on
// each selection change. Each sheet_text pairs a control with a second control number or 0.
const sheet_text texts[] = {
    {IDC_DISPLAY_GROUP, 0}, {IDC_SIZE_LABEL, IDC_SIZE_LIST}, {IDC_SIZE_NOTE, 0},        {IDC_TOPMOST, 0},
    {IDC_TALKWINDOW, 0},    {IDC_AA_SIZE_GROUP, 0},          {IDC_AA_QUALITY_GROUP, 0}, {IDC_TRANSLATE_GROUP, 0},
};

// The size list is filled in this order, and its selection index is what is stored in mascot_size.
// An entry is therefore matched by its position.
const wchar_t* const size_names[] = {
    L"QVGA (320x240)",    L"VGA (640x480)",     L"SVGA (800x600)",      L"XGA (1024x768)",       L"HD (1920x1080)",
    L"WQHD (2560x1440)",  L"4k HD (3840x2160)", L"縦 QVGA (240x320)",   L"縦 VGA (480x640)",     L"縦 SVGA (600x800)",
    L"縦 XGA (768x1024)", L"縦 HD (1080x1920)", L"縦 WQHD (1440x2560)", L"縦 4k HD (2160x3840)",
};

// The size bar runs 1..5 but its read-out takes position - 1, so position 3 shows entry 2. The
// quality bar runs 0..3 and passes its position unchanged. Transparency is shown as the plain
// number 10..255.
void show_readouts(HWND page) {
    int size = static_cast<int>(SendDlgItemMessageW(page, IDC_AA_SIZE, TBM_GETPOS, 0, 0));
    int quality = static_cast<int>(SendDlgItemMessageW(page, IDC_AA_QUALITY, TBM_GETPOS, 0, 0));
    sheet_readout(page, IDC_AA_SIZE_READOUT, IDC_AA_SIZE, size - 1);
    sheet_readout(page, IDC_AA_QUALITY_READOUT, IDC_AA_QUALITY, quality);
    SetDlgItemInt(page, IDC_TRANSLATE_READOUT,
                  static_cast<UINT>(SendDlgItemMessageW(page, IDC_TRANSLATE, TBM_GETPOS, 0, 0)), FALSE);
}

// The ranges set here decide what positions track() can later store.
void fill(HWND page, const mascot_system* s) {
    HWND list = GetDlgItem(page, IDC_SIZE_LIST);
    for (const wchar_t* name : size_names) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(s->mascot_size), 0);
    sheet_set_track(page, IDC_AA_SIZE, 1, 5, s->antialiasing_size);
    sheet_set_track(page, IDC_AA_QUALITY, 0, 3, s->antialiasing_quality);
    sheet_set_track(page, IDC_TRANSLATE, 10, 255, s->translate);
    sheet_set_check(page, IDC_TOPMOST, s->topmost);
    sheet_set_check(page, IDC_TALKWINDOW, s->talk_window_on);
}

// Without a character window the setting is only stored. The SWP flags keep the window's place,
// size and activation, so only its z-order changes.
void apply_topmost(mascot_system* s) {
    if (!s->mascot_window) return;
    SetWindowPos(s->mascot_window, s->topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// The window is touched only while a script plays. ShowWindow is called only when the visibility
// differs from the setting.
void apply_talk_window(mascot_system* s) {
    if (!s->talk_window || !s->script_playing) return;
    bool shown = IsWindowVisible(s->talk_window) != FALSE;
    if (s->talk_window_on && !shown) ShowWindow(s->talk_window, SW_SHOWNOACTIVATE);
    if (!s->talk_window_on && shown) ShowWindow(s->talk_window, SW_HIDE);
}

// Every move refreshes the read-outs, but only the release writes the setting.
void track(HWND page, mascot_system* s, const sheet_track_event& e) {
    show_readouts(page);
    if (!e.release) return;
    switch (e.control) {
    case IDC_AA_SIZE: s->antialiasing_size = e.position; break;
    case IDC_AA_QUALITY: s->antialiasing_quality = e.position; break;
    case IDC_TRANSLATE:
        s->translate = e.position;
        // Keep the colour key the character's view set; RGB(1, 1, 1) is the usual one.
        if (s->mascot_window) renderer_see_through(s->render, s->mascot_window, s->render.key, s->translate);
        break;
    }
}

}  // namespace

// record is null until sheet_page_begin runs at WM_INITDIALOG, so the later messages check it
// first. 4098 is passed to sheet_page_begin with the page.
INT_PTR CALLBACK sheet_system1a_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG:
        record = sheet_page_begin(page, l, 4098);
        fill(page, record->system);
        show_readouts(page);
        return FALSE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, static_cast<int>(std::size(texts)));
        show_readouts(page);
        return TRUE;
    case WM_HSCROLL:
        if (record) track(page, record->system, sheet_track(w, l));
        return TRUE;
    case WM_COMMAND:
        if (!record) return FALSE;
        switch (LOWORD(w)) {
        case IDC_SIZE_LIST:
            if (HIWORD(w) == CBN_SELCHANGE) {
                LRESULT index = SendDlgItemMessageW(page, IDC_SIZE_LIST, CB_GETCURSEL, 0, 0);
                // CB_ERR means nothing is selected, and the stored size is then kept.
                if (index != CB_ERR) record->system->mascot_size = static_cast<int>(index);
            }
            return TRUE;
        case IDC_TOPMOST:
            record->system->topmost = sheet_checked(page, IDC_TOPMOST);
            apply_topmost(record->system);
            return TRUE;
        case IDC_TALKWINDOW:
            record->system->talk_window_on = sheet_checked(page, IDC_TALKWINDOW);
            apply_talk_window(record->system);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: sheet_page_end(page); return FALSE;
    }
    return FALSE;
}
