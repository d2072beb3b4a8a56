// The character engine's state record: its settings (read from and written to
// config.ini by the DLL's entry module, sorvik_main) and what the event
// handlers remember between messages, with the rules on plain values that
// the handlers share.  Portable: what only Windows has (the module, the
// character folder's path, the generator's worker, the property sheet) lives
// in the DLL's own record (sorvik_main.h), and what the engine needs of the
// system it runs in comes through sorvik_platform.h.
//
// Threads: the host calls load, communication and configuration on its
// user-interface thread, one at a time; everything here belongs to that
// thread, except the settings the external worker reads while it runs
// (see sorvik_external.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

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
    std::int16_t tweet_mode = 0;  // 1 lines from the script files, 2 the external generator
    std::int16_t chat_mode = 0;   // 1 the word list intelligence.txt, 2 the external generator
    int personality = 0;          // 0 (tsun) .. 4 (dere)
    // The external generator: paths in the system code page.
    char program[260] = {};
    char command_line[1024] = {};
    char input_file[260] = {};
    char output_file[260] = {};
    char character_text[1024] = {};  // UTF-8: the generator's character description
    int hide_console = 0;
    int nyan = 0;
    char event_texts[sorvik_event_count][256] = {};  // UTF-8: what to say for each event
    sorvik_click_streak click;
};

extern sorvik_system sorvik;

// "FIRSTRUN", "AGAIN", "REVIVE", or none (nullptr), from the host's usage
// record in the engine's config.ini and the clock.
const char* sorvik_start_kind();
// The same rule on given values (for tests and the above).
const char* sorvik_start_kind_of(const char* latest_date, int year_count, int day_of_year);

// Cuts UTF-8 text to at most limit bytes without splitting a character.
void sorvik_utf8_cut(std::string& text, std::size_t limit);
