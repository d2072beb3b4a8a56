/*
 * Holds the engine's DLL entry points and its settings. DllMain records the module and its folder.
 * load type 1 installs the host callbacks, attaches the host, reads config.ini beside the DLL and
 * checks the script files and word list. Type 2 detaches the host, then writes the settings back.
 * Settings live in the global sorvik structure, with defaults wherever a key is missing.
 */
#include "sorvik_main.h"

#include <cstdio>
#include <cstring>

#include "nivoapi_charset.h"
#include "nivoapi_memory.h"
#include "nivoapi_profile.h"
#include "nivoapi_path.h"
#include "nivoapi_random.h"
#include "nivoapi_string.h"
#include "sorvik_external.h"
#include "sorvik_gicp.h"
#include "sorvik_platform.h"
#include "sorvik_sheet.h"

sorvik_dll_state sorvik_dll;

namespace {

const char* const default_character_text =
    "デスクトップマスコットのセリフとして32文字程度で１つ考えて返答して。キャラクターは高飛車なお嬢さま。"
    "季節や時間、時事ネタなど変化のある内容でお願い。セリフを『』で囲ったりは不要。";

// There is one default per event, in sorvik_event order, and index i pairs with
// sorvik_event_keys[i] both when reading and when writing.
const char* const default_event_texts[sorvik_event_count] = {
    "内容はユーザー席を離れていて戻ったとき(スクリーンセーバーが解除されたとき)に話すセリフ。",
    "内容はデスクトップマスコットがカーソルでクリックされたときに話すセリフ。",
    "内容はデスクトップマスコットがカーソルでナデナデされたときに話すセリフ。",
    "内容はデスクトップマスコットで終了時に話すセリフ。",
    "内容はパソコンが起動してから時間が経ったので休憩を促すときに話すセリフ。",
    "内容はデスクトップマスコットが別のプログラムなどからメッセージを受信したときに話すセリフ。",
    "内容はパソコンのリソースの使用率が高い状態になっているときに話すセリフ。",
    "内容は起動時に話すセリフ。",
    "内容はデスクトップマスコットがランダムでつぶやく感じで話すセリフ。",
    "デスクトップマスコットがサポート外のコマンドが実行されたときに話すセリフ。",
};

// The engine's config.ini is read whole and written in one piece
// (nivoapi_profile.h).  Paths in it are system code page bytes; the
// generator's texts (CHARACTER and the event texts) are UTF-8, so that a
// Japanese text survives a Western code page.
void read_text(const char* section, const char* key, const char* fallback, char* out, std::size_t size,
               const profile_document& ini) {
    auto value = profile_get(ini, section, key);
    string_format(out, size, "%s", value ? value->c_str() : fallback);
}

// A decoded U+FFFD counts as a decoding failure unless the bytes there are literally EF BF BD,
// that character's own encoding.
bool valid_utf8(const std::string& text) {
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t c;
        std::size_t n = charset_utf8_next(text.data() + at, text.size() - at, &c);
        if (c == 0xFFFD && !(n == 3 && text.compare(at, 3, "\xEF\xBF\xBD") == 0)) return false;
        at += n;
    }
    return true;
}

// A generator text as UTF-8, cut on a character boundary to fit size.  A file
// from before (system code page text) is converted once.
void read_utf8_text(const char* key, const char* fallback, char* out, std::size_t size, const profile_document& ini) {
    std::string text = fallback;
    if (auto value = profile_get(ini, "EXTERNAL", key)) {
        text = *value;
        // Text that fails the check is taken as system code page bytes and converted; a failed
        // conversion leaves an empty text rather than the raw bytes.
        if (!valid_utf8(text)) {
            char* converted = charset_convert(text.c_str(), charset_code_page_to_utf8);
            text = converted ? converted : "";
            if (converted) NIVO_FREE(SORVIK_UNIT, converted);
        }
    }
    // Cutting to size-1 keeps room for the terminating NUL, so a 256-byte buffer holds at most 255
    // bytes.
    sorvik_utf8_cut(text, size - 1);
    string_format(out, size, "%s", text.c_str());
}

void write_int(const char* section, const char* key, int value, profile_document& ini) {
    profile_set_int(ini, section, key, value);
}

}  // namespace

// The path is folder\config.ini; a zero return makes both the reader and the writer give up before
// touching the file.
int sorvik_config_path(char* buffer, std::size_t size) {
    return string_format_fit(buffer, size, "%s\\%s", sorvik_dll.folder, "config.ini");
}

void sorvik_settings_read() {
    char path[260];
    if (!sorvik_config_path(path, sizeof path)) return;
    profile_document ini;
    int source = profile_load(&ini, path);
    // A broken file is reported, but reading goes on with whatever the loader kept, so each key
    // below still falls back to its default.
    if (source == profile_source_last_good || source == profile_source_broken)
        error_report(1, SORVIK_UNIT, __FILE__, __LINE__, error_kind_format,
                     "%s: the settings file is broken (empty, NUL bytes or no section); %s", path,
                     source == profile_source_last_good ? "its last good copy was read" : "the defaults are used");
    // Mode 2 in TWEETMODE or CHATMODE selects the external generator elsewhere; both modes default
    // to 1.
    sorvik.tweet_mode = static_cast<std::int16_t>(profile_get_int(ini, "CONFIG", "TWEETMODE", 1));
    sorvik.chat_mode = static_cast<std::int16_t>(profile_get_int(ini, "CONFIG", "CHATMODE", 1));
    sorvik.personality = profile_get_int(ini, "CONFIG", "PERSONALITY", 2);

    char fallback[1024];
    // The one fallback buffer is refilled before each read_text call, which copies it first, so
    // the three default paths cannot mix.
    string_format(fallback, sizeof fallback, "%s\\external\\%s", sorvik_dll.folder, "Quipster.exe");
    read_text("EXTERNAL", "PROGRAM", fallback, sorvik.program, sizeof sorvik.program, ini);
    // The profile reader strips one pair of enclosing quotes, which the writer adds.
    read_text("EXTERNAL", "COMMANDLINE", "-o", sorvik.command_line, sizeof sorvik.command_line, ini);
    string_format(fallback, sizeof fallback, "%s\\external\\%s", sorvik_dll.folder, "input.txt");
    read_text("EXTERNAL", "INPUT", fallback, sorvik.input_file, sizeof sorvik.input_file, ini);
    string_format(fallback, sizeof fallback, "%s\\external\\%s", sorvik_dll.folder, "output.txt");
    read_text("EXTERNAL", "OUTPUT", fallback, sorvik.output_file, sizeof sorvik.output_file, ini);
    read_utf8_text("CHARACTER", default_character_text, sorvik.character_text, sizeof sorvik.character_text, ini);
    sorvik.hide_console = profile_get_int(ini, "EXTERNAL", "NOCONSOLE", 1);
    sorvik.nyan = profile_get_int(ini, "EXTERNAL", "NYAN", 0);
    for (int i = 0; i < sorvik_event_count; ++i)
        read_utf8_text(sorvik_event_keys[i], default_event_texts[i], sorvik.event_texts[i],
                       sizeof sorvik.event_texts[i], ini);
}

void sorvik_settings_write() {
    char path[260];
    if (!sorvik_config_path(path, sizeof path)) return;
    profile_document ini;
    // The existing file is loaded so that keys not written here survive the save; a zero from
    // profile_load skips the write entirely.
    if (!profile_load(&ini, path)) return;
    std::tm now = sorvik_local_time();
    char date[32];
    // tm_year counts years since 1900 and tm_yday counts days from zero, so LATESTDATE is those
    // two numbers joined by a dot.
    std::snprintf(date, sizeof date, "%d.%d", now.tm_year, now.tm_yday);
    profile_set(ini, "RECORD", "LATESTDATE", date);
    // COUNT grows by one on every write, that is, on every detach.
    write_int("RECORD", "COUNT", profile_get_int(ini, "RECORD", "COUNT", 0) + 1, ini);
    write_int("CONFIG", "TWEETMODE", sorvik.tweet_mode, ini);
    write_int("CONFIG", "CHATMODE", sorvik.chat_mode, ini);
    write_int("CONFIG", "PERSONALITY", sorvik.personality, ini);
    profile_set(ini, "EXTERNAL", "PROGRAM", sorvik.program);
    char quoted[1040];
    std::snprintf(quoted, sizeof quoted, "\"%s\"", sorvik.command_line);
    profile_set(ini, "EXTERNAL", "COMMANDLINE", quoted);
    profile_set(ini, "EXTERNAL", "INPUT", sorvik.input_file);
    profile_set(ini, "EXTERNAL", "OUTPUT", sorvik.output_file);
    write_int("EXTERNAL", "NOCONSOLE", sorvik.hide_console, ini);
    write_int("EXTERNAL", "NYAN", sorvik.nyan, ini);
    // Texts are stored as the UTF-8 they are held in, so the next read takes them without
    // conversion.
    profile_set(ini, "EXTERNAL", "CHARACTER", sorvik.character_text);
    for (int i = 0; i < sorvik_event_count; ++i)
        profile_set(ini, "EXTERNAL", sorvik_event_keys[i], sorvik.event_texts[i]);
    if (!profile_save(ini, path)) NIVO_REPORT(SORVIK_UNIT, "The settings could not be written to %s", path);
}

extern "C" {

// Only the low 16 bits of type count: 1 attaches, 2 detaches, and any other value returns 0.
int load(int type, const char* folder, int reserved, gicp_malloc_entry allocate, gicp_free_entry free_entry,
         gicp_communication_entry communicate, gicp_status_entry status) {
    (void)folder;
    (void)reserved;
    switch (static_cast<std::int16_t>(type)) {
    case 1:
        gicp_setup(allocate, free_entry, communicate, status);
        sorvik_external_attach_host();
        sorvik_dll.worker = nullptr;
        sorvik_settings_read();
        sorvik_script_files_check();
        sorvik_word_list_check();
        random_seed(static_cast<std::uint32_t>(sorvik_now()));
        return 1;
    case 2:
        // The host is marked gone before the settings are written, so a worker that finishes
        // during the write sends nothing to a departing host.
        sorvik_external_detach_host();
        sorvik_settings_write();
        return 1;
    default: return 0;
    }
}

int communication(char** message, int* length) { return sorvik_gicp_dispatch(message, length); }

int configuration(HWND parent, WORD language) {
    // The flag refuses a second sheet while one is shown, returning 0; it is cleared when
    // sorvik_sheet_show returns.
    if (sorvik_dll.dialog_open) return 0;
    sorvik_dll.dialog_open = 1;
    int shown = sorvik_sheet_show(parent, language);
    sorvik_dll.dialog_open = 0;
    return shown;
}

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        sorvik_dll.module = instance;
        char path[MAX_PATH] = {};
        // The folder is the module's path cut at its last backslash; if the path cannot be read or
        // has no backslash, the folder is left unset.
        DWORD n = GetModuleFileNameA(instance, path, MAX_PATH);
        char* slash = n ? std::strrchr(path, '\\') : nullptr;
        if (slash) {
            *slash = 0;
            string_format(sorvik_dll.folder, sizeof sorvik_dll.folder, "%s", path);
        }
    } else if (reason == DLL_PROCESS_DETACH) {
        memory_report_leaks(0);
    }
    return TRUE;
}

}  // extern "C"
