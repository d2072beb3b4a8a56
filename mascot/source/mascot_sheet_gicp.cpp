// The GICP log on the debug page.  The writer ends its fixed lines in CR CR LF
// (a text-mode stream turns the LF of "\r\n" into CR LF), so the time stands
// 15 bytes into a record and the status word 19 bytes after the partition's
// "#".  The log's texts are UTF-8; they reach the controls as UTF-16, so a
// message in any language reads whole.
#include "mascot_sheet_gicp.h"

#include <commctrl.h>

#include <iterator>

#include "mascot_sheet.h"
#include "mascot_sheet_resource.h"
#include "nivoapi_charset.h"
#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_xml.h"

namespace {

constexpr std::size_t time_offset = 15;
constexpr std::size_t status_offset = 19;
// This mark ends a record's request, and the status word is counted from the mark's first
// character.
constexpr const char* partition_mark = "#PARTITION-----";

// The content of one element of the request, empty when 1024 bytes or more.
bool element(const std::string& request, const char* open, const char* close, std::string* value) {
    xml_range r;
    // Returns false only when the element is absent, so callers can tell missing from empty. A
    // present element of 1024 bytes or more gives true with an empty value.
    if (!xml_range_bind(&r, request.c_str()) || !xml_range_narrow(&r, open, close)) return false;
    std::size_t length = static_cast<std::size_t>(r.end - r.begin);
    value->assign(length < 1024 ? std::string(r.begin, r.end) : std::string());
    return true;
}

// The text of an element inside a fragment, trimmed; empty when it is missing.
std::string inner(const std::string& fragment, const char* open, const char* close) {
    std::string value;
    if (!element(fragment, open, close, &value)) return std::string();
    // The trimmed set is space, tab, CR and LF; content that is all blanks gives an empty string.
    std::size_t first = value.find_first_not_of(" \t\r\n");
    std::size_t last = value.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : value.substr(first, last - first + 1);
}

// A fragment with its tags taken out and its spaces closed up: what is left
// of a part that has none of the elements expected.
std::string without_tags(const std::string& fragment) {
    // A space takes the place of each tag unless one is already there. CR, LF and tab become
    // spaces too, and the ends are trimmed. Example: "<a>x</a><b>y</b>" gives "x y".
    std::string out;
    bool in_tag = false;
    for (char c : fragment) {
        if (c == '<') {
            in_tag = true;
            if (!out.empty() && out.back() != ' ') out += ' ';
        } else if (c == '>') {
            in_tag = false;
        } else if (!in_tag) {
            out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
        }
    }
    std::size_t first = out.find_first_not_of(' '), last = out.find_last_not_of(' ');
    return first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
}

std::string place_text(const std::string& fragment) {
    // Example: place "room" with detail "desk" gives "room (desk)". Without a place, the whole
    // fragment is shown without its tags.
    std::string place = inner(fragment, "<place>", "</place>");
    if (place.empty()) return without_tags(fragment);
    std::string detail = inner(fragment, "<detail>", "</detail>");
    return detail.empty() ? place : place + " (" + detail + ")";
}

std::wstring wide(const std::string& utf8) {
    int units = charset_utf8_to_utf16(utf8.c_str(), nullptr, 0);
    if (units <= 0) {
        // Not UTF-8 after all: show it in the active code page rather than nothing.
        int n = MultiByteToWideChar(CP_ACP, 0, utf8.c_str(), -1, nullptr, 0);
        std::wstring text(static_cast<std::size_t>(n > 0 ? n : 1), L'\0');
        if (n > 0) MultiByteToWideChar(CP_ACP, 0, utf8.c_str(), -1, text.data(), n);
        // When n fails, the one-unit string is emptied by this resize.
        text.resize(text.size() - 1);
        return text;
    }
    // The same two-call scheme as above: the count includes the terminating null, which the resize
    // then drops.
    std::wstring text(static_cast<std::size_t>(units), L'\0');
    charset_utf8_to_utf16(utf8.c_str(), text.data(), units);
    text.resize(static_cast<std::size_t>(units) - 1);
    return text;
}

// Passed by address through DialogBoxParamW's lParam. It lives on gicp_list_show_record's stack,
// which lasts as long as the modal dialog runs.
struct record_showing {
    const std::string* record;
    const mascot_system* system;
};

INT_PTR CALLBACK record_procedure(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG: {
        const auto* showing = reinterpret_cast<const record_showing*>(l);
        static const sheet_own_text texts[] = {{0, language_text_gicp_record_caption},
                                               {IDC_RECORD_REQUEST_LABEL, language_text_gicp_request},
                                               {IDC_RECORD_STATUS_LABEL, language_text_gicp_status},
                                               {IDC_RECORD_REPLY_LABEL, language_text_gicp_reply},
                                               {IDCANCEL, language_text_gicp_close}};
        // The entry with control 0 supplies the dialog's caption; the others label the three
        // fields and the close button.
        sheet_set_own_texts(dialog, texts, static_cast<int>(std::size(texts)), showing->system);
        const std::string* record = showing->record;
        gicp_record_parts parts;
        // A record that cannot be split leaves the three fields empty, but the dialog still opens.
        if (record && gicp_record_split(*record, &parts)) {
            SetDlgItemTextW(dialog, IDC_RECORD_REQUEST, wide(parts.request).c_str());
            SetDlgItemTextW(dialog, IDC_RECORD_STATUS, wide(parts.status).c_str());
            SetDlgItemTextW(dialog, IDC_RECORD_REPLY, wide(parts.reply).c_str());
        }
        return TRUE;
    }
    case WM_COMMAND:
        // Both buttons close the dialog, and the result is IDCANCEL either way.
        if (LOWORD(w) == IDCANCEL || LOWORD(w) == IDOK) {
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

std::vector<gicp_log_entry> gicp_log_read(const std::string& log) {
    std::vector<gicp_log_entry> entries;
    std::size_t at = 0;
    for (;;) {
        // Pairs "#BEGIN" with the next "#END". The record is the text from the begin mark up to
        // the end mark, and the next search starts at that end mark. Entries keep log order.
        // Records without a partition, or without master, follower or witchcraft, are reported and
        // skipped. An unterminated record stops the scan.
        std::size_t begin = log.find("#BEGIN", at);
        if (begin == std::string::npos) break;
        std::size_t end = log.find("#END", begin);
        if (end == std::string::npos) {
            MASCOT_REPORT("gicp.log: a record without its end; the records after it are not listed");
            break;
        }
        at = end;
        gicp_log_entry entry{};
        entry.record = log.substr(begin, end - begin);
        std::size_t partition = entry.record.find(partition_mark);
        if (partition == std::string::npos) {
            MASCOT_REPORT("gicp.log: a record without a partition");
            continue;
        }
        std::string request = entry.record.substr(0, partition);
        // The entry counts as accepted only when the four bytes at the status position read
        // "TRUE"; anything else is shown as refused.
        entry.accepted = entry.record.compare(partition + status_offset, 4, "TRUE") == 0;
        if (!element(request, "<master>", "</master>", &entry.master) ||
            !element(request, "<follower>", "</follower>", &entry.follower) ||
            !element(request, "<witchcraft>", "</witchcraft>", &entry.witchcraft)) {
            MASCOT_REPORT("gicp.log: a request without master, follower or witchcraft");
            continue;
        }
        // Takes eight bytes from time_offset; substr returns fewer when the record is shorter.
        entry.time = entry.record.size() > time_offset ? entry.record.substr(time_offset, 8) : std::string();
        std::string event;
        // The event is optional; when present, its trimmed parameter text is what is kept.
        if (element(request, "<event>", "</event>", &event)) entry.event = inner(event, "<parameter>", "</parameter>");
        entries.push_back(std::move(entry));
    }
    return entries;
}

gicp_log_row gicp_log_row_of(const gicp_log_entry& entry) {
    // The witchcraft column joins class and order with a space, or uses whichever exists alone, or
    // falls back to the tag-free text when neither is there. An event follows after ": ". Example:
    // class "move", order "left" and event "7" give "move left: 7".
    gicp_log_row row{place_text(entry.master), place_text(entry.follower), {}};
    std::string kind = inner(entry.witchcraft, "<class>", "</class>");
    std::string order = inner(entry.witchcraft, "<order>", "</order>");
    if (kind.empty() && order.empty()) row.witchcraft = without_tags(entry.witchcraft);
    else row.witchcraft = order.empty() ? kind : kind.empty() ? order : kind + " " + order;
    if (!entry.event.empty()) row.witchcraft += ": " + entry.event;
    return row;
}

bool gicp_record_split(const std::string& record, gicp_record_parts* parts) {
    // The request lies between the second line break and the partition mark. The status runs from
    // status_offset past the mark to the end of its line, and the reply is everything after that.
    // Returns false, leaving parts untouched, when there are fewer than two line breaks before the
    // mark, no mark, or no line end after the status.
    std::size_t begin_line = record.find('\n');
    if (begin_line == std::string::npos) return false;
    std::size_t time_line = record.find('\n', begin_line + 1);
    std::size_t partition = record.find(partition_mark);
    if (time_line == std::string::npos || partition == std::string::npos || time_line > partition) return false;
    std::size_t status_end = record.find('\n', partition + status_offset);
    if (status_end == std::string::npos || partition + status_offset > record.size()) return false;
    parts->request = record.substr(time_line + 1, partition - time_line - 1);
    parts->status = record.substr(partition + status_offset, status_end - partition - status_offset);
    parts->reply = record.substr(status_end + 1);
    return true;
}

void gicp_list_prepare(HWND list, const mascot_system* s) {
    // Full-row select lets a click anywhere in a row select the record.
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    HIMAGELIST icons = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
    // Index 0 is the refused icon and 1 the accepted one, matching iImage in gicp_list_fill.
    for (int id : {IDI_GICP_REFUSED, IDI_GICP_ACCEPTED}) {
        auto icon = static_cast<HICON>(LoadImageW(s->instance, MAKEINTRESOURCEW(id), IMAGE_ICON, 16, 16, 0));
        // ImageList_AddIcon copies the icon, so the loaded one is destroyed at once.
        ImageList_AddIcon(icons, icon);
        if (icon) DestroyIcon(icon);
    }
    // The list owns nothing else: the image list goes when the page leaves.
    HIMAGELIST old = reinterpret_cast<HIMAGELIST>(
        SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons)));
    // An image list set by an earlier call is destroyed, so repeated calls leave only the newest.
    if (old) ImageList_Destroy(old);
    gicp_list_captions(list, s);
}

void gicp_list_captions(HWND list, const mascot_system* s) {
    const int widths[4] = {75, 100, 100, 100};
    static const wchar_t* const fallback[4] = {L"DATE", L"MASTER", L"FOLLOWER", L"WITCHCRAFT"};
    sheet_list_columns(list, sheet_language_text(4104, IDC_GICP_LIST, s), widths, fallback, 4);
}

void gicp_list_clear(HWND list) {
    // Each row's lParam holds a heap std::string with its whole record, put there by
    // gicp_list_fill. These strings are deleted before the rows are removed, so the list must be
    // cleared this way before it is emptied or destroyed.
    int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item{};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        if (SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
            delete reinterpret_cast<std::string*>(item.lParam);
    }
    SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
}

void gicp_list_fill(HWND list, const char* program_folder) {
    gicp_list_clear(list);
    char path[260];
    if (!path_join(path, sizeof path, {program_folder, "gicp.log"}, MASCOT_UNIT)) return;
    char* text = file_load_text(path, 0);
    if (!text) return;  // no log: an empty list
    // The entries own copies of the log text, so the loaded buffer is freed right after parsing,
    // under the unit it was loaded with.
    std::vector<gicp_log_entry> entries = gicp_log_read(text);
    NIVO_FREE(MASCOT_UNIT, text);
    for (gicp_log_entry& entry : entries) {
        std::wstring time = wide(entry.time);
        LVITEMW item{};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
        item.iItem = 0;  // each record on top: the newest stands first
        item.pszText = time.data();
        item.iImage = entry.accepted ? 1 : 0;
        // The row takes over the record string. gicp_list_clear deletes it later, and a failed
        // insert deletes it here.
        item.lParam = reinterpret_cast<LPARAM>(new std::string(std::move(entry.record)));
        int row = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
        if (row < 0) {
            delete reinterpret_cast<std::string*>(item.lParam);
            continue;
        }
        // The record was moved out above, but gicp_log_row_of reads only master, follower,
        // witchcraft and event, which remain intact.
        gicp_log_row shown = gicp_log_row_of(entry);
        const std::string* columns[3] = {&shown.master, &shown.follower, &shown.witchcraft};
        for (int c = 0; c < 3; ++c) {
            // cell has to outlive only this message, because LVM_SETITEMTEXTW copies the text into
            // the list.
            std::wstring cell = wide(*columns[c]);
            LVITEMW sub{};
            sub.iSubItem = c + 1;
            sub.pszText = cell.data();
            SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&sub));
        }
    }
}

void gicp_list_show_record(HWND owner, HWND list, int row, const mascot_system* s) {
    LVITEMW item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    // A negative row, a failed lookup or a row without a stored record opens nothing; otherwise
    // the dialog runs modally over owner.
    if (row < 0 || !SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) || !item.lParam) return;
    record_showing showing{reinterpret_cast<const std::string*>(item.lParam), s};
    DialogBoxParamW(s->instance, MAKEINTRESOURCEW(IDD_GICP_RECORD), owner, record_procedure,
                    reinterpret_cast<LPARAM>(&showing));
}
