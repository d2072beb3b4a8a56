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

std::size_t character_length(unsigned char first) {
    if (first < 0x80) return 1;
    if (first >= 0xC0 && first <= 0xDF) return 2;
    if (first >= 0xE0 && first <= 0xEF) return 3;
    if (first >= 0xF0 && first <= 0xF7) return 4;
    if (first >= 0xF8 && first <= 0xFB) return 5;
    return 6;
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
            s->wait = std::atoi(inside.c_str());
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
    std::size_t n = character_length(static_cast<unsigned char>(s->text[s->cursor]));
    if (s->cursor + n > s->text.size()) n = s->text.size() - s->cursor;
    std::string character = s->text.substr(s->cursor, n);
    s->cursor += n;
    wchar_t unit[4] = {};
    if (charset_utf8_to_utf16(character.c_str(), unit, 4) > 0) s->display += unit;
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
