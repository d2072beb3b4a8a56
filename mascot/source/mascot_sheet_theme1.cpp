// Settings page 12, theme choice: the theme folders in the picker strip, the
// selected one's picture and summary, and the change button.
#include "mascot_character.h"
#include "mascot_sheet.h"
#include "mascot_sheet_charlist.h"
#include "mascot_sheet_resource.h"

INT_PTR CALLBACK sheet_theme1_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    static const folder_choice choice{folder_theme, IDC_THEME_STRIP, IDC_THEME_PREVIEW, IDC_THEME_CHANGE, 31001, 31002,
                                      31003};
    return folder_choice_procedure(choice, page, message, w, l);
}
