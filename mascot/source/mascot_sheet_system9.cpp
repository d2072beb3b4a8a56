// Settings page 7, language: the language files of the program's language
// folder by their labels; picking one (after a question) loads it and has the
// settings dialog relabel itself.
#include <cstring>
#include <string>
#include <vector>

#include "mascot_data_language.h"
#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"
#include "nivoapi_charset.h"
#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

struct language_page {
    // Parallel to the combo box: entry i was added together with files[i], so a list index picks
    // its file name.
    std::vector<std::string> files;  // file name of each entry, in list order
    // The list index of the language in use; it stays -1 when no listed file matches, which leaves
    // the combo box with no selection.
    int selected = -1;
};

bool has_xml_extension(const char* name) {
    // Only the last dot counts and case is ignored: "a.XML" passes, while "a.xml.bak" and a name
    // without a dot do not.
    const char* dot = std::strrchr(name, '.');
    return dot && string_compare_nocase(dot, ".xml") == 0;
}

// The label of a language file, read as UTF-8 so that labels outside the
// active code page (a Japanese label on an English system) stay whole.
std::wstring label_of(const char* path) {
    char* text = file_load_text(path, 0);
    // A file that does not load gives an empty label, and fill leaves empty labels out of the
    // list.
    if (!text) return L"";
    xml_range r;
    std::wstring label;
    // The label must sit inside data, which must sit inside configuration; a file lacking any of
    // these tags yields an empty label.
    if (xml_range_bind(&r, text) && xml_range_narrow(&r, "<configuration>", "</configuration>") &&
        xml_range_narrow(&r, "<data>", "</data>") && xml_range_narrow(&r, "<label>", "</label>")) {
        std::string utf8(r.begin, r.end);
        // The first call only measures, and its count includes the terminating null, which the
        // resize below drops: "abc" gives 4 units and a 3-character label.
        int units = charset_utf8_to_utf16(utf8.c_str(), nullptr, 0);
        if (units > 0) {
            label.assign(static_cast<std::size_t>(units), L'\0');
            charset_utf8_to_utf16(utf8.c_str(), label.data(), units);
            label.resize(static_cast<std::size_t>(units) - 1);
        }
    }
    // Once the text has loaded it is freed on every path, whether a label was found or not.
    NIVO_FREE(MASCOT_UNIT, text);
    return label;
}

void fill(HWND page, language_page* data, const mascot_system* s) {
    HWND list = GetDlgItem(page, IDC_LANGUAGE_LIST);
    char pattern[260];
    // The search pattern is the program folder, then language, then *.*; a path too long for 260
    // bytes leaves the list empty.
    if (!path_join(pattern, sizeof pattern, {s->program_folder, "language", "*.*"}, MASCOT_UNIT)) return;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        // Folders, and files not ending in .xml, are skipped before any file is opened.
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !has_xml_extension(entry.cFileName)) continue;
        char path[260];
        if (!path_join(path, sizeof path, {s->program_folder, "language", entry.cFileName}, MASCOT_UNIT)) continue;
        std::wstring label = label_of(path);
        if (label.empty()) continue;
        SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        data->files.push_back(entry.cFileName);
        // The name must equal the configured language exactly, case included, for its entry to be
        // preselected.
        if (std::strcmp(entry.cFileName, s->language) == 0) data->selected = static_cast<int>(data->files.size()) - 1;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    // A selected value of -1 clears the selection.
    SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(data->selected), 0);
}

void pick(HWND page, language_page* data, mascot_system* s) {
    LRESULT index = SendDlgItemMessageW(page, IDC_LANGUAGE_LIST, CB_GETCURSEL, 0, 0);
    // Nothing happens when there is no selection, when the index lies outside files, or when the
    // pick is the language already in use.
    if (index == CB_ERR || index < 0 || static_cast<std::size_t>(index) >= data->files.size() ||
        index == data->selected)
        return;
    std::wstring question = sheet_language_text(language_group_dialog_sheet, language_text_language_question, s);
    std::wstring caption = sheet_language_text(language_group_dialog_sheet, language_text_language_question_caption, s);
    // Cancelling the question leaves the language as it was.
    if (MessageBoxW(page, question.c_str(), caption.c_str(), MB_OKCANCEL | MB_ICONQUESTION) != IDOK) return;
    char previous[260];
    // The old name is kept so that a failed load can put it back and reselect its entry.
    string_format(previous, sizeof previous, "%s", s->language);
    // The new name goes into s->language before language_load, which is given that field.
    string_format(s->language, sizeof s->language, "%s", data->files[static_cast<std::size_t>(index)].c_str());
    if (!language_load(s->language, s)) {
        // A file that does not load leaves the language in use.
        MASCOT_REPORT("The language file %s could not be loaded", s->language);
        string_format(s->language, sizeof s->language, "%s", previous);
        SendDlgItemMessageW(page, IDC_LANGUAGE_LIST, CB_SETCURSEL, static_cast<WPARAM>(data->selected), 0);
        return;
    }
    data->selected = static_cast<int>(index);
    // Sent, not posted, so the parent handles settings_command_apply_language before pick returns.
    SendMessageW(GetParent(page), WM_COMMAND, settings_command_apply_language, 0);
}

}  // namespace

INT_PTR CALLBACK sheet_system9_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG: {
        record = sheet_page_begin(page, l, 0);
        // The page's list state lives in record->data from here until WM_DESTROY deletes it.
        auto* data = new language_page;
        record->data = data;
        fill(page, data, record->system);
        return FALSE;
    }
    // The page has no texts of its own to set; it only takes the new font.
    case settings_message_relabel: sheet_page_relabel(page, reinterpret_cast<HFONT>(w), nullptr, 0); return TRUE;
    case WM_COMMAND:
        if (record && LOWORD(w) == IDC_LANGUAGE_LIST && HIWORD(w) == CBN_SELCHANGE) {
            pick(page, static_cast<language_page*>(record->data), record->system);
            return TRUE;
        }
        return FALSE;
    case WM_DESTROY:
        if (record) delete static_cast<language_page*>(record->data);
        sheet_page_end(page);
        return FALSE;
    }
    return FALSE;
}
