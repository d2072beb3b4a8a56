// A talk line's text stepping without a window: what each reveal tick shows,
// what the listener is told, the bounded waits, the hold and the fade.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "mascot_talk_text.h"

namespace {

using told_list = std::vector<std::pair<int, std::string>>;

// The listener's callback: it keeps every code in order and turns a null text into "" so the pair
// can be compared.
void record(void* context, int code, const char* text) {
    static_cast<told_list*>(context)->emplace_back(code, text ? text : "");
}

// Reveal ticks until the text holds (or 100000 ticks pass).
int reveal_all(talk_text& t, const talk_listener& listener) {
    int ticks = 0;
    // The tick cap ends the loop for a text that never reaches holding.
    while (t.state == talk_revealing && ticks < 100000) {
        talk_text_tick(tick_reveal, &t, listener);
        ++ticks;
    }
    return ticks;
}

}  // namespace

// The text mixes a motion, a three-byte character, a newline, an escaped backslash, script data,
// the unknown \q, a wait and a four-byte character. Holding then lasts 50 hold ticks and fading
// lasts 26 fade ticks, ending with notify_finished.
TEST(TalkText, RevealsCharactersAndSequencesThenHoldsAndFades) {
    told_list told;
    talk_listener listener{record, &told};
    talk_text t;
    t.text = "a\\m[wave]\xE3\x81\x82\\n\\\\\\d[x]\\qb\\w[2]c\xF0\x9F\x98\x80";
    // Before any reveal, hold and fade ticks leave the display empty and tell the listener
    // nothing.
    talk_text_tick(tick_hold, &t, listener);  // a tick of another kind does nothing
    talk_text_tick(tick_fade, &t, listener);
    EXPECT_TRUE(t.display.empty());
    EXPECT_TRUE(told.empty());
    reveal_all(t, listener);
    EXPECT_EQ(t.display, std::wstring(L"a\u3042\n\\qbc") + wchar_t(0xD83D) + wchar_t(0xDE00))
        << "a four-byte character shows as its pair; an unknown sequence shows the letter";
    EXPECT_EQ(t.wait, 50) << "held for 50 hold ticks";
    EXPECT_EQ(std::count(told.begin(), told.end(), std::make_pair(int(notify_motion), std::string("wave"))), 1);
    EXPECT_EQ(std::count(told.begin(), told.end(), std::make_pair(int(notify_script_data), std::string("x"))), 1);
    for (int i = 0; i < 50; ++i) talk_text_tick(tick_hold, &t, listener);
    EXPECT_EQ(t.state, talk_holding);
    talk_text_tick(tick_hold, &t, listener);
    EXPECT_EQ(t.state, talk_fading) << "fading on the 51st hold tick";
    int fades = 0;
    while (t.state == talk_fading && fades < 100) {
        talk_text_tick(tick_fade, &t, listener);
        ++fades;
    }
    EXPECT_EQ(fades, 26);
    EXPECT_EQ(t.fade_level, 0);
    EXPECT_EQ(told.back().first, notify_finished);
}

// A wait is held between 0 and talk_wait_limit, even when its number overflows. A backslash
// without a bracket, or an unclosed one, shows its letters, and each bad byte, each byte of a
// cut-off sequence included, shows as U+FFFD.
TEST(TalkText, WaitsAreBoundedAndBrokenBytesAreOneCharacterEach) {
    struct {
        const char* text;
        const wchar_t* shown;
        int longest_wait;
    } cases[] = {
        {"a\\w[2147483647]b", L"ab", talk_wait_limit},
        {"a\\w[-5]b", L"ab", 0},
        {"a\\w[99999999999999999999]b", L"ab", talk_wait_limit},
        {"a\\w", L"aw", 0},  // no bracket: the letter is shown
        {"a\\m[never closed", L"am[never closed", 0},
        {"a\x80"
         "bc",
         L"a\xFFFD"
         L"bc",
         0},
        {"\xE3\x81\x82\xE3\x81", L"\x3042\xFFFD\xFFFD", 0},
        {"x\\e\\", L"", 0},
    };
    for (const auto& c : cases) {
        told_list told;
        talk_listener listener{record, &told};
        talk_text t;
        t.text = c.text;
        int longest = 0;
        for (int i = 0; i < 100000 && t.state == talk_revealing; ++i) {
            talk_text_tick(tick_reveal, &t, listener);
            // Only waits seen while still revealing are counted, so the 50-tick hold set on
            // entering holding is left out.
            if (t.state == talk_revealing && t.wait > longest) longest = t.wait;
        }
        EXPECT_EQ(t.state, talk_holding) << c.text;
        EXPECT_EQ(t.display, c.shown) << c.text;
        EXPECT_EQ(longest, c.longest_wait) << c.text;
    }
}
