// The character engine's state record, its settings in config.ini, and the
// start kind worked out from the host's usage record.
//
// Threads: the host calls load, communication and configuration on its
// user-interface thread, one at a time; everything here belongs to that
// thread, except what the external worker reads (see sorvik_external.h).
#pragma once

#include <string>

#include <atomic>
#include <cstdint>
#include <ctime>

#include <windows.h>

#include "nivoapi_charset.h"
#include "nivoapi_gicp.h"

#define SORVIK_UNIT "sorvik.dll"

enum sorvik_event_text {
    sorvik_event_backseat,
    sorvik_event_click,
    sorvik_event_stroke,
    sorvik_event_exit,
    sorvik_event_healthcare,
    sorvik_event_message,
    sorvik_event_resource,
    sorvik_event_start,
    sorvik_event_tweet,
    sorvik_event_notsupported,
    sorvik_event_count,
};

// Keys of the ten event texts in config.ini, in the order above.
extern const char* const sorvik_event_keys[sorvik_event_count];

struct sorvik_click_streak {
    std::int64_t last_time = 0;
    char label[256] = {};
    int count = 0;
};

struct sorvik_system {
    HMODULE module = nullptr;
    char folder[260] = {};
    gicp_malloc_entry host_allocate = nullptr;
    gicp_free_entry host_free = nullptr;
    gicp_communication_entry host_communicate = nullptr;
    gicp_status_entry host_status = nullptr;
    std::int16_t tweet_mode = 0;
    std::int16_t chat_mode = 0;
    int personality = 0;
    char program[260] = {};
    char command_line[1024] = {};
    char input_file[260] = {};
    char output_file[260] = {};
    char character_text[1024] = {};  // UTF-8: the generator's character description
    int hide_console = 0;
    int nyan = 0;
    char event_texts[sorvik_event_count][256] = {};  // UTF-8: what to say for each event
    HANDLE worker = nullptr;
    sorvik_click_streak click;
    int dialog_open = 0;
    // The file dialogs' last chosen filters, while the engine is loaded.
    DWORD open_filter = 1, save_filter = 1;
};

extern sorvik_system sorvik;

// Where the engine's settings live: "<folder>\config.ini"; 0 when the path does not fit.
int sorvik_config_path(char* buffer, std::size_t size);
// Reads config.ini; a broken one (empty, NUL bytes, no section) goes to the
// error log with what was read in its place.
void sorvik_settings_read();
void sorvik_settings_write();

// The clock every time-dependent rule reads (attributes, start kind, built-in
// replace keys).  Tests set it through sorvik_clock_override, which only the
// engine's test build (character_testing.dll) exports.
std::time_t sorvik_now();
std::tm sorvik_local_time();

// "FIRSTRUN", "AGAIN", "REVIVE", or none (nullptr).
const char* sorvik_start_kind();
// The same rule on given values (for tests and the above).
const char* sorvik_start_kind_of(const char* latest_date, int year_count, int day_of_year);

extern "C" {
__declspec(dllexport) int load(int type, const char* folder, int reserved, gicp_malloc_entry allocate,
                               gicp_free_entry free_entry, gicp_communication_entry communicate,
                               gicp_status_entry status);
__declspec(dllexport) int communication(char** message, int* length);
__declspec(dllexport) int configuration(HWND parent, WORD language);
#ifdef SORVIK_TESTING
// Test seam: a fixed clock (seconds since 1970), or -1 for the real one.
__declspec(dllexport) void sorvik_clock_override(long long seconds);
#endif
}

// Cuts UTF-8 text to at most limit bytes without splitting a character.
void sorvik_utf8_cut(std::string& text, std::size_t limit);
