// Settings page 9, character choice: the character folders in the picker
// strip, the selected one's picture and summary, and the change button.
#include "mascot_character.h"
#include "mascot_sheet.h"
#include "mascot_sheet_charlist.h"
#include "mascot_sheet_resource.h"

INT_PTR CALLBACK sheet_character1_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    static const folder_choice choice{
        folder_character, IDC_CHARACTER_STRIP, IDC_CHARACTER_PREVIEW, IDC_CHARACTER_CHANGE, 21001, 21002, 21003};
    return folder_choice_procedure(choice, page, message, w, l);
}
