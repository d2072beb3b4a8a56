// Settings page 5, debug: the error log (its switches for the next start, the
// list of error.log and clearing it) and the GICP log (recording switch, the
// list of exchanges, the record dialog, clearing, and the tester).
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>

#include "mascot_data_folder.h"
#include "mascot_gicp_log.h"
#include "mascot_sheet.h"
#include "mascot_sheet_gicp.h"
#include "mascot_sheet_resource.h"
#include "nivoapi_path.h"
#include "nivoapi_show.h"

namespace {

// Texts of the error-log half (group 4103) and of the GICP half (group 4104).
const sheet_text error_texts[] = {
    {IDC_ERROR_GROUP, 0}, {IDC_ERROR_RECORD, 0}, {IDC_ERROR_MEMORY, 0}, {IDC_ERROR_NOTE, 0}, {IDC_ERROR_CLEAR, 0},
};
const sheet_text gicp_texts[] = {
    {IDC_GICP_GROUP, 0},
    {IDC_GICP_RECORD, 0},
    {IDC_GICP_CLEAR, 0},
    {IDC_GICP_TEST, 0},
};

// The per-page data kept in record->data. begin creates it and end frees it together with its
// bitmap.
struct debug_page {
    HBITMAP picture = nullptr;
};

// This fails if joining the data folder and "error.log" does not fit in 260 characters. The
// callers then skip the file.
bool error_log_path(const mascot_system* s, char* path) {
    return path_join(path, 260, {data_folder_of(s), "error.log"}, MASCOT_UNIT) != 0;
}

// The text is taken as ANSI code page characters and converted into a buffer of 256 wide
// characters before it becomes the cell.
void set_cell(HWND list, int row, int column, const char* text) {
    wchar_t wide[256] = {};
    MultiByteToWideChar(CP_ACP, 0, text, -1, wide, 255);
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = wide;
    SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

// Captions come from language group 4103, item IDC_ERROR_LIST, with the English fallbacks. relabel
// calls this again so they follow the language.
void prepare_error_list(HWND list, const mascot_system* s) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    const int widths[5] = {100, 200, 100, 100, 50};
    static const wchar_t* const fallback[5] = {L"DATE", L"INFO", L"MODULE", L"FILE", L"LINE"};
    sheet_list_columns(list, sheet_language_text(4103, IDC_ERROR_LIST, s), widths, fallback, 5);
}

// error.log: a line with a colon starts a row (its text after the colon in the
// first column), the following lines with a colon fill the next columns, a
// line without one ends the row; comment and empty lines are skipped.
void fill_error_list(HWND list, const mascot_system* s) {
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    char path[260];
    if (!error_log_path(s, path)) return;
    std::FILE* file = std::fopen(path, "r");
    if (!file) return;
    char line[256];
    int row = -1, column = 0;
    // fgets reads at most 254 characters, so a longer line arrives in pieces. Each piece is parsed
    // as a line of its own.
    while (std::fgets(line, 255, file)) {
        if (line[0] == '#' || line[0] == '\r' || line[0] == '\n') continue;
        line[std::strcspn(line, "\r\n")] = 0;
        const char* colon = std::strchr(line, ':');
        if (!colon) {
            row = -1;
            continue;
        }
        // Spaces after the colon are skipped. "Date: x" puts "x" in the cell.
        const char* text = colon + 1;
        while (*text == ' ') ++text;
        // row is -1 when no row is open. Example: "A: a", "B: b", then a line without a colon
        // gives one row with a and b. The next colon line opens a new row.
        if (row < 0) {
            LVITEMW item{};
            item.iItem = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
            row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
            column = 0;
        }
        // A failed insert returns -1 and drops the cells of that row. A sixth colon line in one
        // row is ignored.
        if (row >= 0 && column < 5) set_cell(list, row, column++, text);
    }
    std::fclose(file);
}

// Opening with "w" leaves error.log empty. The list is emptied even if the path could not be made.
void clear_error_log(HWND page, const mascot_system* s) {
    char path[260];
    if (error_log_path(s, path)) {
        std::FILE* file = std::fopen(path, "w");
        if (file) std::fclose(file);
    }
    SendDlgItemMessageW(page, IDC_ERROR_LIST, LVM_DELETEALLITEMS, 0, 0);
}

void enable_gicp(HWND page, bool on) {
    const int controls[] = {IDC_GICP_LIST, IDC_GICP_CLEAR};
    sheet_enable(page, controls, 2, on);
}

void clear_gicp_log(HWND page, const mascot_system* s) {
    gicp_log_start(data_folder_of(s));
    gicp_list_clear(GetDlgItem(page, IDC_GICP_LIST));
}

// Turning recording off also calls clear_gicp_log, so the logged exchanges and the list go away
// together.
void switch_gicp(HWND page, mascot_system* s) {
    s->gicp_log = sheet_checked(page, IDC_GICP_RECORD) ? 1 : 0;
    if (!s->gicp_log) clear_gicp_log(page, s);
    enable_gicp(page, s->gicp_log != 0);
}

// This runs each time the page is shown, so both lists show the files as they are now. The GICP
// list is prepared every time but filled only while recording is on.
void show(HWND page, sheet_page* record) {
    mascot_system* s = record->system;
    HWND gicp = GetDlgItem(page, IDC_GICP_LIST);
    gicp_list_prepare(gicp, s);
    if (s->gicp_log) gicp_list_fill(gicp, data_folder_of(s));
    fill_error_list(GetDlgItem(page, IDC_ERROR_LIST), s);
}

// LVM_SETIMAGELIST with 0 detaches the small image list and returns the old one, which is then
// destroyed. show prepares the list again next time.
void leave(HWND page) {
    HWND gicp = GetDlgItem(page, IDC_GICP_LIST);
    gicp_list_clear(gicp);
    HIMAGELIST icons = reinterpret_cast<HIMAGELIST>(SendMessageW(gicp, LVM_SETIMAGELIST, LVSIL_SMALL, 0));
    if (icons) ImageList_Destroy(icons);
}

// 4103 is the language group the page starts with, and relabel returns to it. The bitmap may fail
// to load, and drawing then shows only the background.
void begin(HWND page, LPARAM l) {
    sheet_page* record = sheet_page_begin(page, l, 4103);
    auto* data = new debug_page;
    data->picture = static_cast<HBITMAP>(LoadImageW(record->system->instance, MAKEINTRESOURCEW(IDB_DEBUG_PICTURE),
                                                    IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    record->data = data;
    mascot_system* s = record->system;
    sheet_set_check(page, IDC_ERROR_RECORD, s->error_record);
    sheet_set_check(page, IDC_ERROR_MEMORY, s->error_memory);
    sheet_set_check(page, IDC_GICP_RECORD, s->gicp_log);
    enable_gicp(page, s->gicp_log != 0);
    prepare_error_list(GetDlgItem(page, IDC_ERROR_LIST), s);
}

// The page's two halves read their texts from two groups of the language file.
void relabel(HWND page, sheet_page* record, HFONT font) {
    // Only the first call is given the font, and the second passes nullptr. Resetting the group to
    // 4103 leaves the page on its main group. The list captions are redone because they also come
    // from the language file.
    record->group = 4103;
    sheet_page_relabel(page, font, error_texts, static_cast<int>(std::size(error_texts)));
    record->group = 4104;
    sheet_page_relabel(page, nullptr, gicp_texts, static_cast<int>(std::size(gicp_texts)));
    record->group = 4103;
    prepare_error_list(GetDlgItem(page, IDC_ERROR_LIST), record->system);
    gicp_list_captions(GetDlgItem(page, IDC_GICP_LIST), record->system);
}

bool draw_picture(sheet_page* record, const DRAWITEMSTRUCT* item) {
    if (!record || item->CtlID != IDC_ERROR_PICTURE) return false;
    auto* data = static_cast<debug_page*>(record->data);
    // The background is painted first, so the area is filled even without the bitmap. The picture
    // is then stretched over the control.
    FillRect(item->hDC, &item->rcItem, GetSysColorBrush(COLOR_BTNFACE));
    if (data->picture) show_stretch_bitmap(item->hDC, data->picture, &item->rcItem, SRCCOPY);
    return true;
}

// A double click on an exchange of the GICP list opens its record.
bool notified(HWND page, sheet_page* record, LPARAM l) {
    auto* header = reinterpret_cast<NMHDR*>(l);
    if (!record || header->idFrom != IDC_GICP_LIST || header->code != NM_DBLCLK) return false;
    // iItem is -1 when the double click misses every item. It is passed on as it is.
    int row = reinterpret_cast<NMITEMACTIVATE*>(l)->iItem;
    gicp_list_show_record(page, header->hwndFrom, row, record->system);
    return true;
}

bool command(HWND page, mascot_system* s, int control) {
    switch (control) {
    case IDC_ERROR_RECORD: s->error_record = sheet_checked(page, IDC_ERROR_RECORD); return true;
    case IDC_ERROR_MEMORY: s->error_memory = sheet_checked(page, IDC_ERROR_MEMORY); return true;
    case IDC_ERROR_CLEAR: clear_error_log(page, s); return true;
    case IDC_GICP_RECORD: switch_gicp(page, s); return true;
    case IDC_GICP_CLEAR: clear_gicp_log(page, s); return true;
    case IDC_GICP_TEST:
        gicp_tester_open(page, s);
        // The exchange just sent belongs on top of the list.
        if (s->gicp_log) gicp_list_fill(GetDlgItem(page, IDC_GICP_LIST), data_folder_of(s));
        return true;
    default: return false;
    }
}

// record is null if the page was never begun, and then only sheet_page_end runs. data is freed
// before the record is ended.
void end(HWND page, sheet_page* record) {
    if (record) {
        auto* data = static_cast<debug_page*>(record->data);
        if (data->picture) DeleteObject(data->picture);
        delete data;
    }
    sheet_page_end(page);
}

}  // namespace

INT_PTR CALLBACK sheet_system7a_procedure(HWND page, UINT message, WPARAM w, LPARAM l) {
    sheet_page* record = sheet_page_of(page);
    switch (message) {
    case WM_INITDIALOG: begin(page, l); return FALSE;
    case settings_message_showing:
        if (record) show(page, record);
        return TRUE;
    // leave needs no record, since it works only on the list control.
    case settings_message_leaving: leave(page); return TRUE;
    case settings_message_relabel:
        if (record) relabel(page, record, reinterpret_cast<HFONT>(w));
        return TRUE;
    case WM_DRAWITEM: return draw_picture(record, reinterpret_cast<DRAWITEMSTRUCT*>(l)) ? TRUE : FALSE;
    case WM_NOTIFY: return notified(page, record, l) ? TRUE : FALSE;
    case WM_COMMAND: return record && command(page, record->system, LOWORD(w)) ? TRUE : FALSE;
    case WM_DESTROY: end(page, record); return FALSE;
    }
    return FALSE;
}
