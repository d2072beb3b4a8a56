// A language file's text: looking a text up by group and number.
#include "mascot_language_text.h"

#include <cstdio>
#include <string>

#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

// Returns true only when xml_range_narrow returns non-zero; on success the range has been narrowed
// in place.
bool narrow(xml_range& r, const char* open, const char* close) { return xml_range_narrow(&r, open, close) != 0; }

// Indexed by group - 4098, so its 14 names cover groups 4098 to 4111: 4098 is "system1a" and 4111
// is "version2".
const char* const sheet_names[] = {"system1a",   "system1b",   "system2", "system3", "system4", "system7a", "system7b",
                                   "character1", "character2", "theme1",  "theme2",  "option1", "version1", "version2"};

}  // namespace

// Maps a control number to the item number its text is stored under, and returns 0 when no mapping
// exists.
int language_sheet_item(int control) {
    static const struct {
        int item;
        int controls[12];
    } table[] = {
        {1, {1101, 1201, 1301, 1401, 1701, 1751, 1902, 2101, 2151, 2201, 3101, 4201}},
        {2, {1202, 1328, 1402, 1702, 1752, 2102, 2152, 2202, 3102, 4202}},
        {3, {1121, 1203, 1403, 1703, 1753, 2103, 2153, 2203, 3103, 4203}},
        {4, {1204, 1304, 1404, 1704, 1754, 2104, 2204, 3104, 4204}},
        {5, {1205, 1305, 1705, 1755, 3105, 4205}},
        {6, {1206, 1306, 1706, 1762, 3106, 4206}},
        {7, {1207, 1407, 1707, 3107}},
        {8, {1208, 1408, 1708, 3108}},
        {9, {1209, 1409, 1709, 3109}},
        {10, {1210, 1410, 1710}},
        {11, {1211, 1333, 1411, 1711, 1756, 1912}},
        {12, {1212, 1320, 1332, 1757}},
        {13, {1213, 1331, 1758, 1932}},
        {14, {1214, 1334, 1759, 1950}},
        {21, {1113, 1221, 1321, 1421, 1763}},
        {22, {1117, 1222, 1322, 1422, 1760}},
        {23, {1114, 1223, 1323, 1423, 1761}},
        {24, {1118, 1324, 1424}},
        {25, {1325, 1425}},
        {26, {1326, 1426}},
        {27, {1327, 1427}},
        {28, {1428}},
        {29, {1429}},
        {30, {1430}},
        {31, {1122, 1335, 1431}},
        {32, {1102, 1123, 1432}},
        {33, {1103, 1124, 1433}},
        {34, {1434}},
        {35, {1435}},
        {41, {1108}},
        {42, {1110}},
    };
    // A linear scan of the table. The zeros that pad shorter rows are skipped, so control 0 never
    // matches a row.
    for (const auto& row : table)
        for (int c : row.controls)
            if (c && c == control) return row.item;
    // Runs of consecutive controls are computed rather than listed. Control 1217 gives 15 + 2 =
    // 17, and 1127 gives 34 + 2 = 36.
    if (control >= 1215 && control <= 1220) return 15 + control - 1215;
    if (control >= 1125 && control <= 1130) return 34 + control - 1125;
    if (control >= 1151 && control <= 1153) return 51 + control - 1151;
    return 0;
}

namespace {

// The text asked for within its group: the group's own label, or an item.
struct text_wanted {
    // Set by the caller to the requested number. Sheets replace it with the mapped item.
    int item;
    bool label = false;
};

// A sheet's number 0 is the sheet's own label; any other number is a control,
// whose item language_sheet_item names (a number above 100000 is looked up
// without its 100000 and keeps it).  The fallback in the buffer becomes the
// item's number.
bool narrow_to_sheet(xml_range& r, int group, int number, text_wanted& wanted, char* buffer, std::size_t size) {
    char open[64];
    // The caller has already limited group to 4098..4111, so the index stays inside sheet_names.
    std::snprintf(open, sizeof open, "<sheet label=\"%s\">", sheet_names[group - 4098]);
    if (!narrow(r, "<property>", "</property>") || !narrow(r, "<sheets>", "</sheets>") || !narrow(r, open, "</sheet>"))
        return false;
    if (number == 0) {
        wanted.label = true;
        return true;
    }
    // Control 101101 gives 100000 plus the item for 1101, which is 100001. A control with no
    // mapping gives item 0, or 100000 when above 100000.
    wanted.item = number > 100000 ? 100000 + language_sheet_item(number - 100000) : language_sheet_item(number);
    if (!narrow(r, "<items>", "</items>")) return false;
    // Replaces the number written by language_text_find, so any later failure leaves the item
    // number in the buffer. Control 1217 leaves "17".
    string_format(buffer, size, "%d", wanted.item);
    return true;
}

// The range narrowed to the element that holds the group's texts.
bool narrow_to_group(xml_range& r, int group, int number, text_wanted& wanted, char* buffer, std::size_t size) {
    if (!narrow(r, "<configuration>", "</configuration>")) return false;
    // Every path below first narrows into the configuration element. Groups outside the ones
    // handled here return false.
    if (group == language_group_labels)
        return narrow(r, "<property>", "</property>") && narrow(r, "<labels>", "</labels>");
    if ((group & 0xF000) == 0x1000 && group >= 4098 && group <= 4111)
        return narrow_to_sheet(r, group, number, wanted, buffer, size);
    if ((group & 0xF000) == 0x2000 && (group == 8193 || group == 8194))
        return narrow(r, "<menus>", "</menus>") &&
               narrow(r, group == 8193 ? "<menu label=\"main\">" : "<menu label=\"information\">", "</menu>");
    if ((group & 0xF000) == 0x4000 && (group == 16385 || group == 16386))
        return narrow(r, "<dialogs>", "</dialogs>") &&
               narrow(r, group == 16385 ? "<dialog label=\"main\">" : "<dialog label=\"sheet\">", "</dialog>");
    return false;
}

bool narrow_to_text(xml_range& r, const text_wanted& wanted) {
    if (wanted.label) return narrow(r, "<label>", "</label>");
    // Non-sheet groups keep their items in an items element; for sheets, r is already inside one,
    // so the search falls back to r itself.
    xml_range items = r;
    char open[40];
    std::snprintf(open, sizeof open, "<item id=\"%d\">", wanted.item);
    if (!narrow(items, "<items>", "</items>")) items = r;  // sheets were narrowed to <items> already
    r = items;
    return narrow(r, open, "</item>");
}

// The text with its "\n" escapes as line breaks, when it fits the buffer.
int copy_text(const xml_range& r, char* buffer, std::size_t size) {
    // Replacing each "\\n" pair with "\r\n" keeps the length unchanged. "a\nb" is 4 bytes and
    // needs a size of at least 5.
    if (static_cast<std::size_t>(xml_range_length(&r)) + 1 > size) return 0;
    std::string value(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
    // The search resumes two characters on, past the pair just inserted.
    for (std::size_t at = value.find("\\n"); at != std::string::npos; at = value.find("\\n", at + 2))
        value.replace(at, 2, "\r\n");
    if (value.size() + 1 > size) return 0;
    string_format(buffer, size, "%s", value.c_str());
    return 1;
}

}  // namespace

int language_text_find(const char* text, int group, int number, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return 0;
    // The number is written first, so every early return leaves it in the buffer as the fallback.
    string_format(buffer, size, "%d", number);
    if (!text) return 0;
    xml_range r;
    // wanted.item starts as the requested number, which is the item id looked up for menu and
    // dialog groups.
    text_wanted wanted{number};
    // A text that cannot be bound, or a group this code does not handle, returns 0 with the
    // fallback in place.
    if (!xml_range_bind(&r, text) || !narrow_to_group(r, group, number, wanted, buffer, size)) return 0;
    if (!narrow_to_text(r, wanted)) return 0;
    return copy_text(r, buffer, size);
}
