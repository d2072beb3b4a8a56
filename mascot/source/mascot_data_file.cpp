/*
 * Maps the host's settings between config.ini and the mascot_system fields. config_file_read loads
 * the whole file into a profile document, and read_all copies each key into the system, using a
 * fallback for any key that is missing. config_file_write reloads the current file, overwrites the
 * host's keys through write_all and saves the document in one piece. Most integer keys go through
 * the int_key tables, whose pointers to members let one loop read or write a whole group; text,
 * font, window position and client keys are handled one by one. The file also parses network
 * client entries and maps MASCOT_SIZE to a window size.
 */
#include "mascot_data_file.h"

#include <cstdio>
#include <string>

#include "mascot_data_folder.h"
#include "mascot_data_language.h"
#include "nivoapi_charset.h"
#include "nivoapi_dpi.h"
#include "nivoapi_memory.h"
#include "nivoapi_profile.h"
#include "nivoapi_string.h"

namespace {

// One integer setting: its section and key in config.ini, the mascot_system field it fills through
// a pointer to member, and the value used when the key is missing.
struct int_key {
    const char* section;
    const char* key;
    int mascot_system::*field;
    int fallback;
};

// The CONFIG integers from TOPMOST to RENDERER, in file order.
const int_key config_keys[] = {
    {"CONFIG", "TOPMOST", &mascot_system::topmost, 1},
    {"CONFIG", "TALKWINDOW", &mascot_system::talk_window_on, 1},
    {"CONFIG", "DISPLAYOFF", &mascot_system::display_off, 0},
    {"CONFIG", "FACECLICK", &mascot_system::face_click, 0},
    {"CONFIG", "TEXTCLEAR", &mascot_system::text_clear, 1},
    {"CONFIG", "DELAY", &mascot_system::delay, 0},
    {"CONFIG", "DELAYTIME", &mascot_system::delay_time, 1},
    {"CONFIG", "TRANSLATE", &mascot_system::translate, 255},
    {"CONFIG", "MASCOT_SIZE", &mascot_system::mascot_size, 2},
    {"CONFIG", "ANTIALIASINGSIZE", &mascot_system::antialiasing_size, 3},
    {"CONFIG", "ANTIALIASINGQUALITY", &mascot_system::antialiasing_quality, 2},
    {"CONFIG", "DMTIME", &mascot_system::dm_time, 2},
    {"CONFIG", "SMTIME", &mascot_system::sm_time, 2},
    {"CONFIG", "EMTIME", &mascot_system::em_time, 2},
    {"CONFIG", "LIPSYNC", &mascot_system::lip_sync, 1},
    {"CONFIG", "FRAMERATE", &mascot_system::frame_rate, frame_rate_default},
    {"CONFIG", "GAZE", &mascot_system::gaze, 1},
    {"CONFIG", "GAZESTRENGTH", &mascot_system::gaze_strength, 60},
    {"CONFIG", "RENDERER", &mascot_system::renderer, 0},
};

// Every TALK setting falls back to 1 when its key is missing.
const int_key talk_keys[] = {
    {"TALK", "TALK", &mascot_system::talk, 1},
    {"TALK", "TALKFREQUENCY", &mascot_system::talk_frequency, 1},
    {"TALK", "HEALTHCARE", &mascot_system::healthcare, 1},
    {"TALK", "HEALTHCAREFREQUENCY", &mascot_system::healthcare_frequency, 1},
    {"TALK", "BACKGREETING", &mascot_system::back_greeting, 1},
    {"TALK", "TALKDIFFERENCE", &mascot_system::talk_difference, 1},
    {"TALK", "STROKE", &mascot_system::stroke, 1},
    {"TALK", "CPU", &mascot_system::cpu, 1},
    {"TALK", "CPUQUALITY", &mascot_system::cpu_quality, 1},
    {"TALK", "MEMORY", &mascot_system::memory, 1},
    {"TALK", "MEMORYQUALITY", &mascot_system::memory_quality, 1},
};

// Every ERROR setting falls back to 0 when its key is missing.
const int_key error_keys[] = {
    {"ERROR", "RECORD", &mascot_system::error_record, 0},
    {"ERROR", "MEMORY", &mascot_system::error_memory, 0},
    {"ERROR", "NIVOMEM", &mascot_system::error_nivomem, 0},
};

// The whole file is read into memory once and written back in one piece (see
// nivoapi_profile.h): a process killed during the write leaves the old file.
using profile = profile_document;

// The fallback goes to profile_get_int with the key; the wrapper only gives the tables and the
// single keys one argument order.
int read_int(const char* section, const char* key, int fallback, const profile& ini) {
    return profile_get_int(ini, section, key, fallback);
}

// A text value cut to its buffer, as the profile functions cut it.
void read_text(const char* section, const char* key, const char* fallback, char* buffer, std::size_t size,
               const profile& ini) {
    // The fallback is copied only when profile_get finds nothing; string_format cuts either text
    // to the buffer's size.
    auto value = profile_get(ini, section, key);
    string_format(buffer, size, "%s", value ? value->c_str() : fallback);
}

void write_int(const char* section, const char* key, int value, profile& ini) {
    profile_set_int(ini, section, key, value);
}

void write_text(const char* section, const char* key, const char* value, profile& ini) {
    profile_set(ini, section, key, value);
}

template <std::size_t N>
void read_ints(mascot_system* s, const int_key (&keys)[N], const profile& ini) {
    // Each entry assigns through its pointer to member, so s->*k.field is the field named in that
    // row; N is the table's length, fixed at compile time.
    for (const auto& k : keys) s->*k.field = read_int(k.section, k.key, k.fallback, ini);
}

template <std::size_t N>
void write_ints(mascot_system* s, const int_key (&keys)[N], profile& ini) {
    // Writes every row in table order with whatever the field holds; no range is checked on the
    // way out.
    for (const auto& k : keys) write_int(k.section, k.key, s->*k.field, ini);
}

// The system's icon title font's face, in UTF-8.
void icon_title_font(char* face, std::size_t size) {
    LOGFONTW font{};
    // The face starts empty, so a failing SystemParametersInfoW leaves an empty default face
    // instead of leftover bytes.
    face[0] = 0;
    if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof font, &font, 0))
        charset_utf16_to_utf8(font.lfFaceName, face, static_cast<int>(size));
}

// FONTNAME is stored in UTF-8 with FONTNAMECODEPAGE=65001 beside it, so that
// a start under any locale reads the face that was chosen.  Files written
// before held the face in the code page of the system that wrote them, with no
// FONTNAMECODEPAGE: they are read in this system's code page, which is right
// when they were written here.  In memory the face is UTF-8.
constexpr UINT font_name_code_page = CP_UTF8;

// Decodes FONTNAME in the code page stored beside it and passes it through UTF-16 to reach the
// UTF-8 held in font_name; a missing key or an unknown code page gives the fallback face.
void read_font_name(mascot_system* s, const char* fallback, const profile& ini) {
    auto value = profile_get(ini, "FONT", "FONTNAME");
    if (!value) {
        string_format(s->font_name, sizeof s->font_name, "%s", fallback);
        return;
    }
    // CP_ACP as the fallback makes an older file without FONTNAMECODEPAGE decode in this system's
    // active code page.
    UINT code_page = static_cast<UINT>(read_int("FONT", "FONTNAMECODEPAGE", CP_ACP, ini));
    // With a length of -1 the count includes the terminating zero, so the buffer sized from it
    // below keeps the converted face terminated.
    int units = MultiByteToWideChar(code_page, 0, value->c_str(), -1, nullptr, 0);
    if (units <= 0) {
        // A code page this system does not know: the face cannot be read.
        MASCOT_LOG("FONTNAME is in code page %u, which this system cannot read; the default face is used",
                   code_page);
        string_format(s->font_name, sizeof s->font_name, "%s", fallback);
        return;
    }
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(code_page, 0, value->c_str(), -1, wide.data(), units);
    charset_utf16_to_utf8(wide.c_str(), s->font_name, static_cast<int>(sizeof s->font_name));
}

void write_font_name(const mascot_system* s, profile& ini) {
    // The face is written as held in memory, in UTF-8, and the code page beside it marks it so for
    // the next read.
    write_text("FONT", "FONTNAME", s->font_name, ini);
    write_int("FONT", "FONTNAMECODEPAGE", static_cast<int>(font_name_code_page), ini);
}

// Reads CLIENT[0] to CLIENT[15] in order and stops at the first empty or unparsable entry, so only
// an unbroken run counts: with CLIENT[0] and CLIENT[2] set but CLIENT[1] missing, client_count
// ends at 1.
void read_clients(mascot_system* s, const profile& ini) {
    s->client_count = 0;
    for (int i = 0; i < 16; ++i) {
        char key[32], value[64];
        std::snprintf(key, sizeof key, "CLIENT[%d]", i);
        read_text("TCPIP", key, "", value, sizeof value, ini);
        if (!value[0] || !config_parse_client(value, &s->clients[s->client_count])) break;
        ++s->client_count;
    }
}

void write_clients(mascot_system* s, profile& ini) {
    // At most 16 entries, the same 16 keys read_clients looks at.
    for (int i = 0; i < s->client_count && i < 16; ++i) {
        char key[32], value[64];
        const network_client& c = s->clients[i];
        std::snprintf(key, sizeof key, "CLIENT[%d]", i);
        std::snprintf(value, sizeof value, "%d.%d.%d.%d:%d", c.address[0], c.address[1], c.address[2], c.address[3],
                      c.port);
        write_text("TCPIP", key, value, ini);
    }
}

void read_all(mascot_system* s, const profile& ini) {
    // Text keys come first; LANGUAGE, when missing or empty, is then chosen among the language
    // files by the system's default locale.
    read_text("CHARACTER", "CHARACTER", "corvelle", s->character, sizeof s->character, ini);
    read_text("THEME", "THEME", "magician", s->theme_name, sizeof s->theme_name, ini);
    read_text("CONFIG", "LANGUAGE", "", s->language, sizeof s->language, ini);
    if (!s->language[0])
        language_choose_default(s->language, sizeof s->language, GetSystemDefaultLCID(), s->program_folder);
    // The icon title face serves only as the fallback for FONTNAME, so it must be taken before
    // read_font_name runs.
    char default_face[sizeof s->font_name];
    icon_title_font(default_face, sizeof default_face);
    // After this loop delay_time is held to 0 through delay_time_limit: a stored 7 becomes 3 and
    // -2 becomes 0.
    read_ints(s, config_keys, ini);
    // The start waits DELAYTIME steps of five seconds before any window exists,
    // and later starts wait behind it: only the settings dialog's range (0 to 3,
    // at most 15 s) is honoured; a negative value would be weeks of Sleep.
    s->delay_time = s->delay_time < 0 ? 0 : s->delay_time > delay_time_limit ? delay_time_limit : s->delay_time;
    // The network settings are not read from the file: each start sets these values, and write_all
    // does not store them.
    s->network_on = 0;
    s->network_port = 55555;
    s->network_limit = 100;
    read_font_name(s, default_face, ini);
    s->font_size = read_int("FONT", "FONTSIZE", 10, ini);
    // Every stored window position falls back to -1 when its key is missing.
    s->mascot_x = read_int("STATUS", "MASCOT_X", -1, ini);
    s->control_x = read_int("STATUS", "CONTROL_X", -1, ini);
    s->control_y = read_int("STATUS", "CONTROL_Y", -1, ini);
    s->sheet_x = read_int("STATUS", "SHEET_X", -1, ini);
    s->sheet_y = read_int("STATUS", "SHEET_Y", -1, ini);
    // The default width is 300 scaled by the factor dpi_factor_of_window gives without a window: a
    // factor of 1.5 gives 450.
    s->control_width = read_int("STATUS", "CONTROL_WIDTH", static_cast<int>(300 * dpi_factor_of_window(nullptr)), ini);
    s->control_window_shown = read_int("STATUS", "CONTROLWINDOW", 1, ini);
    s->status_x = read_int("STATUS", "STATUS_X", -1, ini);
    s->status_y = read_int("STATUS", "STATUS_Y", -1, ini);
    s->status_window_on = read_int("STATUS", "STATUSWINDOW", 1, ini);
    s->text_color = read_int("STATUS", "TEXTCOLOR", 65280, ini);
    read_ints(s, talk_keys, ini);
    s->gicp_log = read_int("CONFIG", "GICPLOG", 0, ini);
    read_ints(s, error_keys, ini);
    s->force_exit = read_int("HIDDENOPTION", "FORCEEXIT", 0, ini);
    s->taskbar_fix = read_int("HIDDENOPTION", "TASKBARFIX", 0, ini);
    // Only a stored 1 turns this on; 2 or -1 read as 0, so fullscreen_choice is always 0 or 1.
    s->fullscreen_choice = read_int("CONFIG", "FULLSCREEN", 0, ini) == 1 ? 1 : 0;
    read_clients(s, ini);
}

// Writes back every key read_all reads, clients first; the network settings, which read_all does
// not take from the file, are not written either.
void write_all(mascot_system* s, profile& ini) {
    write_clients(s, ini);
    write_ints(s, config_keys, ini);
    write_text("CONFIG", "LANGUAGE", s->language, ini);
    write_font_name(s, ini);
    write_int("FONT", "FONTSIZE", s->font_size, ini);
    write_text("CHARACTER", "CHARACTER", s->character, ini);
    write_text("THEME", "THEME", s->theme_name, ini);
    write_int("STATUS", "SHEET_X", s->sheet_x, ini);
    write_int("STATUS", "SHEET_Y", s->sheet_y, ini);
    write_int("STATUS", "MASCOT_X", s->mascot_x, ini);
    write_int("STATUS", "CONTROL_X", s->control_x, ini);
    write_int("STATUS", "CONTROL_Y", s->control_y, ini);
    write_int("STATUS", "CONTROL_WIDTH", s->control_width, ini);
    write_int("STATUS", "CONTROLWINDOW", s->control_window_shown, ini);
    write_int("STATUS", "STATUS_X", s->status_x, ini);
    write_int("STATUS", "STATUS_Y", s->status_y, ini);
    write_int("STATUS", "STATUSWINDOW", s->status_window_on, ini);
    write_int("STATUS", "TEXTCOLOR", s->text_color, ini);
    write_ints(s, talk_keys, ini);
    write_int("CONFIG", "GICPLOG", s->gicp_log, ini);
    write_ints(s, error_keys, ini);
    write_int("HIDDENOPTION", "FORCEEXIT", s->force_exit, ini);
    write_int("HIDDENOPTION", "TASKBARFIX", s->taskbar_fix, ini);
    write_int("CONFIG", "FULLSCREEN", s->fullscreen_choice, ini);
}

}  // namespace

// All five numbers must be read; text after the port is ignored, and the casts keep the low 8 bits
// of each address part, so 300 becomes 44. The client is changed only on success.
bool config_parse_client(const char* text, network_client* client) {
    int a = 0, b = 0, c = 0, d = 0, port = 0;
    if (std::sscanf(text, "%d.%d.%d.%d:%d", &a, &b, &c, &d, &port) != 5) return false;
    *client = {{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(c),
                static_cast<std::uint8_t>(d)},
               port};
    return true;
}

// Indexes 0 to 6 are landscape sizes and 7 to 13 the same sizes turned upright; any other value
// gives 640 by 480. The default MASCOT_SIZE of 2 gives 800 by 600.
SIZE mascot_size_of(int value) {
    static const SIZE sizes[14] = {{320, 240},   {640, 480},   {800, 600},   {1024, 768}, {1920, 1080},
                                   {2560, 1440}, {3840, 2160}, {240, 320},   {480, 640},  {600, 800},
                                   {768, 1024},  {1080, 1920}, {1440, 2560}, {2160, 3840}};
    return value >= 0 && value < 14 ? sizes[value] : SIZE{640, 480};
}

namespace {

// config.ini in the data folder; false (after a message box) when the path is too deep.
bool config_ini_path(const mascot_system* system, char (&ini)[260]) {
    // A path that does not fit in the 260 bytes is refused here, and the caller returns 0 without
    // touching the file.
    if (string_format_fit(ini, sizeof ini, "%s\\%s", data_folder_of(system), "config.ini")) return true;
    MessageBoxA(nullptr, "Program's current path is too deep", "Nivo Mascot", MB_OK);
    return false;
}

}  // namespace

int config_file_read(mascot_system* system) {
    char ini[260];
    if (!config_ini_path(system, ini)) return 0;
    profile document;
    // The result tells where the text came from: the file, its last good .bak copy, or 0 when
    // nothing could be read.
    int source = profile_load(&document, ini);
    if (source == profile_source_last_good)
        MASCOT_LOG("%s was broken (empty or not a settings file); its last good copy %s.bak was read instead", ini,
                   ini);
    else if (!source)
        MASCOT_LOG("%s could not be opened for reading (error %lu); the defaults are used", ini, GetLastError());
    // read_all runs even after a failed load, so each field gets its fallback and the start goes
    // on; only a too-deep path makes this return 0.
    read_all(system, document);
    return 1;
}

int config_file_write(mascot_system* system) {
    char ini[260];
    if (!config_ini_path(system, ini)) return 0;
    profile document;
    // Reloading before writing keeps the sections and keys that write_all does not set.
    profile_load(&document, ini);  // the keys of other modules stay as they are
    write_all(system, document);
    // A failed save is logged with the last Windows error and reported as 0.
    if (!profile_save(document, ini)) {
        MASCOT_LOG("The settings could not be written to %s (error %lu)", ini, GetLastError());
        return 0;
    }
    return 1;
}
