// Settings page 4, input and delayed start: clearing the order once its
// parameter is confirmed, and the delay before the next start.
#include <windows.h>
#include <commctrl.h>

#include <iterator>

#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"

namespace {

// Page 4 of the settings sheet. It holds the text-clear switch and the delayed start with its
// delay time. The delay trackbar and its read-out are enabled only while the delay box is checked.
// As on the other pages, the time is stored on release.
const sheet_text texts[] = {{IDC_INPUT_GROUP, 0}, {IDC_TEXTCLEAR, 0}, {IDC_DELAY, 0}};
// These two controls are switched together by sheet_enable, with a count of 2.
const int delay_controls[] = {IDC_DELAYTIME, IDC_DELAYTIME_READOUT};

void show_readout(HWND page) {
    // The position 0..3 is passed unchanged as the read-out entry.
    sheet_readout(page, IDC_DELAYTIME_READOUT, IDC_DELAYTIME_READOUT,
                  static_cast<int>(SendDlgItemMessageW(page, IDC_DELAYTIME, TBM_GETPOS, 0, 0)));
}

}  // namespace

INT_PTR CALLBACK sheet_system3_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG:
        record = sheet_page_begin(page, l, 4101);
        sheet_set_check(page, IDC_TEXTCLEAR, record->system->text_clear);
        sheet_set_check(page, IDC_DELAY, record->system->delay);
        sheet_set_track(page, IDC_DELAYTIME, 0, 3, record->system->delay_time);
        // This sets the enabled state to match the stored switch before the user touches anything.
        sheet_enable(page, delay_controls, 2, record->system->delay != 0);
        return FALSE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, static_cast<int>(std::size(texts)));
        show_readout(page);
        return TRUE;
    case WM_HSCROLL: {
        if (!record) return TRUE;
        sheet_track_event e = sheet_track(w, l);
        show_readout(page);
        // A release on any other trackbar is ignored.
        if (e.release && e.control == IDC_DELAYTIME) record->system->delay_time = e.position;
        return TRUE;
    }
    case WM_COMMAND:
        if (!record) return FALSE;
        if (LOWORD(w) == IDC_TEXTCLEAR) {
            record->system->text_clear = sheet_checked(page, IDC_TEXTCLEAR);
            return TRUE;
        }
        if (LOWORD(w) == IDC_DELAY) {
            record->system->delay = sheet_checked(page, IDC_DELAY);
            sheet_enable(page, delay_controls, 2, record->system->delay != 0);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY: sheet_page_end(page); return FALSE;
    }
    return FALSE;
}
