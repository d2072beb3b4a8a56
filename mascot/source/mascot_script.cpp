#include "mascot_script.h"

#include <cstdlib>

#include "nivoapi_charset.h"

namespace {

void notify(mascot_talk_script* s, int code, const char* text = nullptr) {
    if (s->notify_window) SendMessageW(s->notify_window, s->notify_message, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(text));
}

// The bytes between the first "[" at or after the backslash and the first "]"
// after that; false when either is missing.
bool bracketed(const std::string& text, std::size_t from, std::string& inside, std::size_t& after) {
    std::size_t open = text.find('[', from);
    if (open == std::string::npos) return false;
    std::size_t close = text.find(']', open + 1);
    if (close == std::string::npos) return false;
    inside = text.substr(open + 1, close - open - 1);
    after = close + 1;
    return true;
}

void control_sequence(mascot_talk_script* s) {
    const std::string& t = s->text;
    char code = s->cursor + 1 < t.size() ? t[s->cursor + 1] : 0;
    std::string inside;
    std::size_t after = 0;
    switch (code) {
    case '\\':
        s->display += L'\\';
        s->cursor += 2;
        notify(s, notify_repaint);
        return;
    case 'n':
        s->display += L'\n';
        s->cursor += 2;
        s->wait = 5;
        notify(s, notify_repaint);
        return;
    case 'e':
        s->display.clear();
        s->cursor += 2;
        notify(s, notify_repaint);
        return;
    case 'm':
    case 'd':
        if (bracketed(t, s->cursor, inside, after)) {
            s->cursor = after;
            if (inside.size() > 255) inside.resize(255);
            notify(s, code == 'm' ? notify_motion : notify_script_data, inside.c_str());
        } else {
            s->cursor += 1;
        }
        return;
    case 'w':
        if (bracketed(t, s->cursor, inside, after)) {
            // One wait is bounded: a talk line must not hold the window for
            // hours (and the reading must not overflow).
            long ticks = std::strtol(inside.c_str(), nullptr, 10);
            s->wait = ticks < 0 ? 0 : ticks > talk_wait_limit ? talk_wait_limit : static_cast<int>(ticks);
            s->cursor = after;
        } else {
            s->wait = 0;
            s->cursor += 1;
        }
        return;
    default:
        s->cursor += 1;  // the next tick shows the following character as text
    }
}

void reveal(mascot_talk_script* s) {
    if (s->wait > 0) {
        --s->wait;
        return;
    }
    if (s->cursor >= s->text.size()) {
        s->state = talk_holding;
        s->wait = 50;
        return;
    }
    if (s->text[s->cursor] == '\\') {
        control_sequence(s);
        return;
    }
    // One character per tick: a four-byte one (an emoji) is shown as its
    // surrogate pair, a stray byte as one replacement character.
    std::uint32_t code_point;
    s->cursor += charset_utf8_next(s->text.data() + s->cursor, s->text.size() - s->cursor, &code_point);
    if (code_point >= 0x10000) {
        code_point -= 0x10000;
        s->display += static_cast<wchar_t>(0xD800 | (code_point >> 10));
        s->display += static_cast<wchar_t>(0xDC00 | (code_point & 0x3FF));
    } else {
        s->display += static_cast<wchar_t>(code_point);
    }
    notify(s, notify_repaint);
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
    if (kind == tick_reveal && s->state == talk_revealing) {
        reveal(s);
    } else if (kind == tick_hold && s->state == talk_holding) {
        if (s->wait > 0) --s->wait;
        else s->state = talk_fading;
    } else if (kind == tick_fade && s->state == talk_fading) {
        s->fade_level -= 10;
        if (s->fade_level < 1) {
            s->fade_level = 0;
            s->state = talk_finished;
            notify(s, notify_finished);
        } else {
            notify(s, notify_repaint);
        }
    }
}

int talk_reveal_period(int setting) { return setting == 2 ? 50 : setting == 3 ? 30 : setting == 4 ? 20 : 100; }
int talk_hold_period(int setting) { return setting == 2 ? 100 : setting == 3 ? 60 : setting == 4 ? 40 : 200; }
int talk_fade_period(int setting) { return talk_reveal_period(setting); }
