// Clicking, stroking and the right button as a person does them: reaching for
// her head and clicking is a click, a pointer kept moving over the head is a
// stroke; the right button on a click area is a notice, elsewhere on her it
// opens the menu, as do Shift+F10 and the menu key.
#include <gtest/gtest.h>

#include <string>

#include "person_fixture.h"

namespace {

std::string at(POINT p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

// The popup menu's window while the menu is open.
bool menu_open() {
    HWND menu = FindWindowA("#32768", nullptr);
    return menu && IsWindowVisible(menu);
}

}  // namespace

class PersonInput : public person_case {};

// Five times: the pointer rests away from her, then reaches for her head in
// a few quick moves and clicks.  Each gives a CLICK on the head and no STROKE.
// Then the pointer kept moving to and fro over the head for two intervals
// gives a STROKE on the head.
TEST_P(PersonInput, ReachingForHerHeadAndClickingIsAClickKeptMovingOverItIsAStroke) {
    person_session her;
    ASSERT_TRUE(her.ready()) << her.log();
    POINT head;
    ASSERT_TRUE(her.body_point(head, "HEAD"));
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE("reach " + std::to_string(i + 1) + " for " + at(head));
        std::size_t clicks = her.notices("CLICK").size();
        ASSERT_TRUE(xdotool("mousemove " + at({head.x - 400, head.y + 100}) + " sleep 1.5"));
        ASSERT_TRUE(xdotool("mousemove " + at({head.x - 150, head.y + 40}) + " mousemove " +
                            at({head.x - 40, head.y + 10}) + " mousemove " + at(head) + " click 1"));
        EXPECT_TRUE(wait_until([&] { return her.notices("CLICK").size() > clicks; }, 10000)) << her.log();
        std::vector<std::string> now = her.notices("CLICK");
        if (now.size() > clicks) EXPECT_EQ(xml_element(now.back(), "label"), "HEAD") << now.back();
        EXPECT_TRUE(her.notices("STROKE").empty()) << "reaching for her is no stroke";
    }
    // Stroking: to and fro over the head, 8 pixels every 40 ms, for 2.5 s (the
    // interval is 1 s).
    std::string strokes;
    for (int i = 0; i < 60; ++i) strokes += " mousemove " + at({head.x + (i % 2 ? 4 : -4), head.y}) + " sleep 0.04";
    ASSERT_TRUE(xdotool(strokes));
    EXPECT_TRUE(wait_until([&] { return !her.notices("STROKE").empty(); }, 5000)) << her.log();
    std::vector<std::string> stroke = her.notices("STROKE");
    if (!stroke.empty()) EXPECT_EQ(xml_element(stroke.front(), "label"), "HEAD");
}

// The right button on her head sends the notice (no menu); on her elsewhere
// it opens the menu, which Esc closes.
TEST_P(PersonInput, TheRightButtonOnAnAreaIsANoticeElsewhereOnHerItOpensTheMenu) {
    person_session her;
    ASSERT_TRUE(her.ready()) << her.log();
    POINT head, body;
    ASSERT_TRUE(her.body_point(head, "HEAD"));
    ASSERT_TRUE(her.body_point(body));

    ASSERT_TRUE(xdotool("mousemove " + at(head) + " sleep 0.2 click 3"));
    EXPECT_TRUE(wait_until([&] { return !her.notices("CLICK").empty(); }, 10000)) << her.log();
    std::vector<std::string> clicks = her.notices("CLICK");
    if (!clicks.empty()) {
        EXPECT_EQ(xml_element(clicks.back(), "label"), "HEAD");
        EXPECT_EQ(xml_element(clicks.back(), "status"), "RIGHT");
    }
    Sleep(1000);
    EXPECT_FALSE(menu_open()) << "a right click on an area opens no menu";

    ASSERT_TRUE(xdotool("mousemove " + at(body) + " sleep 0.2 click 3"));
    EXPECT_TRUE(wait_until(menu_open, 10000)) << "a right click on her body opens the menu";
    screen_shot().save_png("/tmp/nivo_person_shots/right_click_menu.png");
    ASSERT_TRUE(xdotool("key Escape"));
    EXPECT_TRUE(wait_until([] { return !menu_open(); }, 10000));
    EXPECT_EQ(her.notices("CLICK").size(), clicks.size()) << "the menu's right click is no notice";
}

// With the console hidden, her keys stay with her after a click on her:
// Shift+F10 opens the menu, and so does the menu key.
TEST_P(PersonInput, ShiftF10AndTheMenuKeyOpenTheMenuWhenSheHasTheFocus) {
    person_session her({.config = {{"STATUS/CONTROLWINDOW", "0"}}});
    ASSERT_TRUE(her.ready()) << her.log();
    POINT body;
    ASSERT_TRUE(her.body_point(body));
    for (const char* key : {"shift+F10", "Menu"}) {
        SCOPED_TRACE(key);
        ASSERT_TRUE(xdotool("mousemove " + at(body) + " sleep 0.2 click 1 sleep 0.5"));
        EXPECT_FALSE(menu_open());
        ASSERT_TRUE(xdotool(std::string("key ") + key));
        EXPECT_TRUE(wait_until(menu_open, 10000)) << "the key opens her menu";
        ASSERT_TRUE(xdotool("key Escape"));
        EXPECT_TRUE(wait_until([] { return !menu_open(); }, 10000));
    }
}

PERSON_CASES(PersonInput);
