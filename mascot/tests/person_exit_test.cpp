// Ending the program as a person does: Exit chosen in her menu with the
// keyboard.  She says goodbye; left alone, the program ends soon after the
// line has been held for its hold time; a click on her or Esc during the
// goodbye ends it at once.  Nothing of hers stays on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "person_fixture.h"

namespace {

std::string at(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

bool talk_window_shown() {
    HWND talk = FindWindowA("TalkWindowClass", nullptr);
    return talk && IsWindowVisible(talk);
}

// The menu opened with the right button on her body, Exit chosen with the
// keys (Settings, Help, the console, Standby, Exit: the separator is skipped).
bool choose_exit(const person_session& her) {
    POINT body;
    if (!her.body_point(body)) return false;
    if (!xdotool("mousemove " + at(body) + " sleep 0.2 click 3")) return false;
    if (!wait_until([] { return FindWindowA("#32768", nullptr) && IsWindowVisible(FindWindowA("#32768", nullptr)); },
                    10000))
        return false;
    return xdotool("key Down sleep 0.1 key Down sleep 0.1 key Down sleep 0.1 key Down sleep 0.1 key Down sleep 0.1 "
                   "key Return");
}

// Once the program has ended: where she and her talk window stood shows the
// desktop again, pixel for pixel.
void expect_nothing_of_hers_left(const RECT& her_rect, const RECT& talk_rect) {
    screenshot shot = screen_shot();
    ASSERT_FALSE(shot.empty());
    COLORREF desk = shot.at(0, shot.height - 1);
    for (const RECT& r : {her_rect, talk_rect}) {
        int stale = 0;
        for (int y = std::max(0L, r.top); y < std::min<long>(shot.height, r.bottom); y += 2)
            for (int x = std::max(0L, r.left); x < std::min<long>(shot.width, r.right); x += 2)
                if (!near_colour(shot.at(x, y), desk, 4)) ++stale;
        EXPECT_EQ(stale, 0) << "pixels left where her windows stood";
    }
}

}  // namespace

class PersonExit : public person_case {};

// Left alone: the goodbye is revealed and held (a 2 s hold at this pace),
// then the program ends within a few seconds more.
TEST_P(PersonExit, LeftAloneTheProgramEndsSoonAfterTheGoodbyeWasHeld) {
    person_session her({.config = {{"CONFIG/DMTIME", "4"}, {"CONFIG/SMTIME", "4"}}});
    ASSERT_TRUE(her.ready()) << her.log();
    // The greeting first ends: Exit comes to a quiet character.
    wait_until([] { return !talk_window_shown(); }, 30000);
    RECT her_rect = her.rect();
    ASSERT_TRUE(choose_exit(her));
    DWORD chosen = GetTickCount();
    ASSERT_TRUE(wait_until(talk_window_shown, 10000)) << "the goodbye shows" << her.log();
    RECT talk_rect = win32_rect(FindWindowA("TalkWindowClass", nullptr));
    DWORD goodbye = GetTickCount();
    EXPECT_TRUE(her.ended(15000)) << "ended within 15 s of the goodbye";
    DWORD took = GetTickCount() - goodbye;
    // Revealed in about a second, held for two: the end comes after the hold, not a fade and more later.
    EXPECT_LT(took, 8000u) << "the program took " << took << " ms after the goodbye showed (Exit " << goodbye - chosen
                           << " ms before)";
    expect_nothing_of_hers_left(her_rect, talk_rect);
}

// A click on her, or Esc, while the goodbye shows (held for 10 s at the usual
// pace) ends the program at once.
TEST_P(PersonExit, AClickOnHerOrEscDuringTheGoodbyeEndsItAtOnce) {
    for (const char* how : {"click", "Escape"}) {
        SCOPED_TRACE(how);
        person_session her;
        ASSERT_TRUE(her.ready()) << her.log();
        wait_until([] { return !talk_window_shown(); }, 30000);
        RECT her_rect = her.rect();
        POINT body;
        ASSERT_TRUE(her.body_point(body));
        ASSERT_TRUE(choose_exit(her));
        ASSERT_TRUE(wait_until(talk_window_shown, 10000)) << "the goodbye shows" << her.log();
        RECT talk_rect = win32_rect(FindWindowA("TalkWindowClass", nullptr));
        Sleep(500);
        DWORD asked = GetTickCount();
        ASSERT_TRUE(std::string(how) == "click" ? xdotool("mousemove " + at(body) + " sleep 0.1 click 1")
                                                : xdotool("key Escape"));
        EXPECT_TRUE(her.ended(15000));
        DWORD took = GetTickCount() - asked;
        EXPECT_LT(took, 4000u) << "the program took " << took << " ms after the " << how;
        expect_nothing_of_hers_left(her_rect, talk_rect);
    }
}

PERSON_CASES(PersonExit);
