/*
 * Wraps a talk_text with the window and message that hear of its steps: talk_text_tick reports
 * each step through send_notification, and speed settings map to timer intervals.
 */
#include "mascot_script.h"

namespace {

// The window learns of each step at once (the text pointer lives only for the call).
void send_notification(void* context, int code, const char* text) {
    auto* s = static_cast<mascot_talk_script*>(context);
    // SendMessageW waits for the window to handle the message, so the text pointer stays valid;
    // with no window, steps go unreported.
    if (s->notify_window)
        SendMessageW(s->notify_window, s->notify_message, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(text));
}

}  // namespace

mascot_talk_script* talk_script_create(const char* text, mascot_talk_request* request, HWND window, UINT message) {
    if (!text) return nullptr;
    auto* s = new mascot_talk_script;
    s->text = text;
    s->request = request;
    s->notify_window = window;
    s->notify_message = message;
    return s;
}

void talk_script_destroy(mascot_talk_script* script) { delete script; }

void talk_script_tick(int kind, mascot_talk_script* s) {
    if (!s) return;
    talk_text_tick(kind, s, {send_notification, s});
}

// Settings 2, 3 and 4 give 50, 30 and 20 ms, and any other value gives 100; the hold period is
// double each.
int talk_reveal_period(int setting) { return setting == 2 ? 50 : setting == 3 ? 30 : setting == 4 ? 20 : 100; }
int talk_hold_period(int setting) { return setting == 2 ? 100 : setting == 3 ? 60 : setting == 4 ? 40 : 200; }
int talk_fade_period(int setting) { return talk_reveal_period(setting); }
