// The talk script's text stepping: one character per reveal tick with its
// control sequences, the hold and the fade.  What the steps mean to the
// window (repaint, a motion, script data, the end) goes to a listener, so
// that the stepping runs without one (natively, in its tests and fuzz target).
#include "mascot_talk_text.h"

#include <cstdint>
#include <cstdlib>

#include "nivoapi_charset.h"

namespace {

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

// \\, \n and \e change what is shown at once: a backslash, a line break
// (followed by a short pause) or an emptied window.
void display_sequence(talk_text* s, const talk_listener& listener, char code) {
    if (code == 'e') s->display.clear();
    else s->display += code == 'n' ? L'\n' : L'\\';
    if (code == 'n') s->wait = 5;
    s->cursor += 2;
    listener.notify(listener.context, notify_repaint, nullptr);
}

// \m[motion] and \d[data] are handed to the host; without its brackets only
// the backslash is passed over.
void notice_sequence(talk_text* s, const talk_listener& listener, char code) {
    std::string inside;
    std::size_t after = 0;
    if (!bracketed(s->text, s->cursor, inside, after)) {
        s->cursor += 1;
        return;
    }
    s->cursor = after;
    if (inside.size() > 255) inside.resize(255);
    listener.notify(listener.context, code == 'm' ? notify_motion : notify_script_data, inside.c_str());
}

// \w[ticks] holds the text; without its brackets it is no wait at all.
void wait_sequence(talk_text* s) {
    std::string inside;
    std::size_t after = 0;
    if (!bracketed(s->text, s->cursor, inside, after)) {
        s->wait = 0;
        s->cursor += 1;
        return;
    }
    // One wait is bounded: a talk line must not hold the window for hours
    // (and the reading must not overflow).
    long ticks = std::strtol(inside.c_str(), nullptr, 10);
    s->wait = ticks < 0 ? 0 : ticks > talk_wait_limit ? talk_wait_limit : static_cast<int>(ticks);
    s->cursor = after;
}

void control_sequence(talk_text* s, const talk_listener& listener) {
    const std::string& t = s->text;
    char code = s->cursor + 1 < t.size() ? t[s->cursor + 1] : 0;
    switch (code) {
    case '\\':
    case 'n':
    case 'e': display_sequence(s, listener, code); return;
    case 'm':
    case 'd': notice_sequence(s, listener, code); return;
    case 'w': wait_sequence(s); return;
    default: s->cursor += 1;  // the next tick shows the following character as text
    }
}

void reveal(talk_text* s, const talk_listener& listener) {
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
        control_sequence(s, listener);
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
    listener.notify(listener.context, notify_repaint, nullptr);
}

}  // namespace

void talk_text_tick(int kind, talk_text* s, const talk_listener& listener) {
    if (!s) return;
    if (kind == tick_reveal && s->state == talk_revealing) {
        reveal(s, listener);
    } else if (kind == tick_hold && s->state == talk_holding) {
        if (s->wait > 0) --s->wait;
        else s->state = talk_fading;
    } else if (kind == tick_fade && s->state == talk_fading) {
        s->fade_level -= 10;
        if (s->fade_level < 1) {
            s->fade_level = 0;
            s->state = talk_finished;
            listener.notify(listener.context, notify_finished, nullptr);
        } else {
            listener.notify(listener.context, notify_repaint, nullptr);
        }
    }
}
