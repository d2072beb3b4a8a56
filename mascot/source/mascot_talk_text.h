// A talk line's text as it is revealed (module mascot_talk_text): one
// character per reveal tick with its control sequences (\n line break, \e
// clear, \\ backslash, \m[list] motion, \d[data] script data, \w[n] wait),
// held, then faded out.  No windows.h: the window is told through a listener.
#pragma once

#include <cstddef>
#include <string>

enum talk_state { talk_finished = 1, talk_revealing = 2, talk_fading = 3, talk_holding = 4 };
enum talk_tick { tick_reveal = 1, tick_hold = 2, tick_fade = 8 };
enum talk_notification { notify_repaint = 1, notify_motion = 2, notify_finished = 3, notify_script_data = 6 };

// The longest single \w[n] wait in reveal ticks (a minute at the slowest
// pace); longer ones are cut to it.
inline constexpr int talk_wait_limit = 600;

struct talk_text {
    std::string text;      // UTF-8 as received
    std::wstring display;  // revealed so far (UTF-16 units)
    std::size_t cursor = 0;
    int state = talk_revealing;
    int wait = 0;
    int fade_level = 255;
};

// Told of each step: a talk_notification code, and for a motion or script
// data the bracketed text (valid during the call only).
struct talk_listener {
    void (*notify)(void* context, int code, const char* text);
    void* context;
};

// One tick of the given kind; ticks of another state's kind do nothing.
void talk_text_tick(int kind, talk_text* text, const talk_listener& listener);
