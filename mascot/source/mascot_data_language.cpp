/*
 * Reads the language files in the program folder's language folder. language_choose_default scans
 * them for an <information><id> equal to a locale, language_load copies the chosen file's id,
 * interface font, size and charset into the system, and language_get_text reopens the file named
 * by system->language for each text it looks up. The font helpers and mascot_message_box build on
 * what those calls leave in the system.
 */
#include "mascot_data_language.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_string.h"
#include "nivoapi_winapiu.h"
#include "nivoapi_xml.h"
#include "mascot_problem.h"

namespace {

// Reads <information><id> of a language file text; -1 when missing.
int language_id_of(const char* text) {
    xml_range r;
    if (!xml_range_bind(&r, text) || !xml_range_narrow(&r, "<information>", "</information>") ||
        !xml_range_narrow(&r, "<id>", "</id>"))
        return -1;
    return xml_range_to_int(&r);
}

// Turns the int result of xml_range_narrow into a bool so the checks in language_load chain with
// &&.
bool narrow(xml_range& r, const char* open, const char* close) { return xml_range_narrow(&r, open, close) != 0; }

}  // namespace

// Matches by substring, ignoring case, in table order, so the first entry found anywhere in the
// name wins: JAPANESE_UTF gives 128. A name matching no entry gives 1.
BYTE language_charset_of(const char* name) {
    static const struct {
        const char* name;
        BYTE charset;
    } table[] = {{"WESTERN", 0},    {"JAPANESE", 128},  {"HANGUEL", 129}, {"JOHAB", 130},      {"TCHINESE", 136},
                 {"SCHINESE", 134}, {"HEBREW", 177},    {"ARABIC", 178},  {"GREEK", 161},      {"TURKISH", 162},
                 {"THAI", 222},     {"EEUROPEAN", 238}, {"RUSSIA", 204},  {"VIETNAMESE", 163}, {"BALTIC", 186}};
    for (const auto& entry : table)
        if (string_find_nocase(name, entry.name)) return entry.charset;
    return 1;
}

// Returns 1 with the file whose id equals locale, else 1 with the last file whose id is 1033, else
// 0 with english.xml; a path that does not fit returns 0 with the buffer unchanged.
int language_choose_default(char* buffer, std::size_t size, LCID locale, const char* program_folder) {
    char pattern[260];
    if (!path_join(pattern, sizeof pattern, {program_folder, "language", "*.xml"}, MASCOT_UNIT)) return 0;
    WIN32_FIND_DATAA entry;
    HANDLE search = FindFirstFileA(pattern, &entry);
    if (search == INVALID_HANDLE_VALUE) return 1;
    std::string english;
    int result = -1;
    do {
        char path[260];
        if (!path_join(path, sizeof path, {program_folder, "language", entry.cFileName}, MASCOT_UNIT)) {
            result = 0;
            break;
        }
        // continue in this do-while goes on to FindNextFileA, so a skipped entry still moves the
        // search forward.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        char* text = file_load_text(path, 1);
        if (!text) continue;
        // A file without an id reads as -1.
        int id = language_id_of(text);
        NIVO_FREE(MASCOT_UNIT, text);
        if (id == static_cast<int>(locale)) {
            string_format(buffer, size, "%s", entry.cFileName);
            result = 1;
            break;
        }
        // Only used when no file's id equals the locale.
        if (id == 1033) english = entry.cFileName;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    if (result >= 0) return result;
    if (!english.empty()) {
        string_format(buffer, size, "%s", english.c_str());
        return 1;
    }
    string_format(buffer, size, "%s", "english.xml");
    return 0;
}

int language_load(const char* file_name, mascot_system* system) {
    char path[260];
    if (!path_join(path, sizeof path, {system->program_folder, "language", file_name}, MASCOT_UNIT)) return 0;
    char* text = file_load_text(path, 1);
    if (!text) {
        problem_note(system, path, problem_missing, "");
        return 0;
    }
    // id and data are narrowed from copies of whole, and font, size and charset from copies of
    // data, so each search stays inside its parent element.
    xml_range whole, id, data, font, size, charset;
    bool ok = xml_range_bind(&whole, text);
    id = whole;
    ok = ok && narrow(id, "<information>", "</information>") && narrow(id, "<id>", "</id>");
    data = whole;
    ok = ok && narrow(data, "<configuration>", "</configuration>") && narrow(data, "<data>", "</data>");
    font = data;
    size = data;
    charset = data;
    ok = ok && narrow(font, "<font>", "</font>") && narrow(size, "<fontsize>", "</fontsize>") &&
         narrow(charset, "<charset>", "</charset>");
    // The system is changed only when all six elements were found; a face of 260 bytes or more
    // leaves the previous language_font.
    if (ok) {
        system->language_id = xml_range_to_int(&id);
        if (xml_range_length(&font) < 260) xml_range_copy(&font, system->language_font, sizeof system->language_font);
        system->language_font_size = xml_range_to_int(&size);
        char name[64] = {};
        xml_range_copy(&charset, name, sizeof name);
        system->language_charset = language_charset_of(name);
    } else {
        problem_note(system, path, problem_not_document,
                     "<information><id>, <configuration><data> with <font>, <fontsize>, <charset>");
    }
    NIVO_FREE(MASCOT_UNIT, text);
    return ok ? 1 : 0;
}

int language_get_text(int group, int number, char* buffer, std::size_t size, const mascot_system* system) {
    if (!buffer || size == 0) return 0;
    // The number goes in first, so a caller shows, for example, 12 when the file or text cannot be
    // found.
    string_format(buffer, size, "%d", number);
    if (!system) return 0;
    char path[260];
    if (!path_join(path, sizeof path, {system->program_folder, "language", system->language}, MASCOT_UNIT)) return 0;
    // The file is read on each call, so the text comes from whatever file system->language names
    // at that moment.
    char* text = file_load_text(path, 0);
    if (!text) return 0;
    int result = language_text_find(text, group, number, buffer, size);
    NIVO_FREE(MASCOT_UNIT, text);
    return result;
}

HFONT interface_font(const mascot_system* system, int height, int weight, DWORD pitch_and_family) {
    wchar_t face[LF_FACESIZE] = {};
    // language_load keeps the face name in the active code page.
    MultiByteToWideChar(CP_ACP, 0, system->language_font, -1, face, LF_FACESIZE - 1);
    // The negative height asks GDI for that character height in pixels rather than the cell
    // height.
    return CreateFontW(-height, 0, 0, 0, weight, FALSE, FALSE, FALSE, system->language_charset, OUT_DEFAULT_PRECIS,
                       CLIP_DEFAULT_PRECIS, PROOF_QUALITY, pitch_and_family, face);
}

int interface_font_height(const mascot_system* system, double factor) {
    // Points to pixels at 96 DPI, scaled and rounded: 9 points at factor 1.5 is 9 × 1.5 × 96 / 72
    // = 18 pixels, and 10 points at factor 1 is 13.33, rounded to 13.
    return static_cast<int>(system->language_font_size * factor * 96 / 72 + 0.5);
}

int mascot_message_box(HWND owner, int number, UINT type, const mascot_system* system) {
    char text[1024];
    // When the text cannot be found the box shows its number, as language_get_text left it.
    language_get_text(language_group_dialog_main, number, text, sizeof text, system);
    wchar_t* wide = winapiu_utf8_to_wide(text);
    int result = MessageBoxW(owner, wide ? wide : L"", L"Nivo Mascot", type);
    if (wide) NIVO_FREE(NIVOAPI_UNIT, wide);
    return result;
}
