// The settings page after the twelve: the settings that the host's newer parts
// add.  Each part that adds a setting puts its control here, with its texts in
// sheet "system4" of both language files.
#include <iterator>

#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"

namespace {

const sheet_text texts[] = {{IDC_MORE_GROUP, 0}, {IDC_MORE_NOTE, 0}};

}  // namespace

INT_PTR CALLBACK sheet_more_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG: sheet_page_begin(page, l, 4102); return FALSE;
    case settings_message_relabel:
        sheet_page_relabel(page, reinterpret_cast<HFONT>(w), texts, static_cast<int>(std::size(texts)));
        return TRUE;
    case WM_DESTROY: sheet_page_end(page); return FALSE;
    }
    return FALSE;
}
