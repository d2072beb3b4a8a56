// The right button as a person uses it: on a click area it is a notice,
// elsewhere on her it opens the menu, as do Shift+F10 and the menu key.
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
