// Dragging the character as a person does: pressed on her body outside the
// click areas and moved with the button held, she follows the pointer along
// the bottom of the work area, and stays put afterwards when the pointer
// merely crosses her.
#include <gtest/gtest.h>

#include <string>

#include "person_fixture.h"

namespace {

RECT work_area() {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

std::string describe(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

// The pointer passes over her from one side to the other, no button held.
void cross_her(const person_session& her) {
    RECT r = her.rect();
    int y = (r.top + r.bottom) / 2;
    std::string moves;
    for (int x = r.left - 40; x <= r.right + 40; x += 25)
        moves += " mousemove " + std::to_string(x) + " " + std::to_string(y) + " sleep 0.02";
    xdotool(moves + " sleep 0.3");
}

}  // namespace

class PersonDrag : public person_case {};

// 300 pixels to the left and back: she moves by that much, keeps to the bottom
// of the work area, and the pointer crossing her afterwards moves nothing.
TEST_P(PersonDrag, SheFollowsThePointerAlongTheBottomAndStaysPutAfterwards) {
    person_session her;
    ASSERT_TRUE(her.ready()) << her.log();
    const RECT work = work_area();
    for (int shift : {-300, 300}) {
        SCOPED_TRACE("drag by " + std::to_string(shift));
        POINT from;
        ASSERT_TRUE(her.body_point(from)) << "no point of her body lies outside the click areas";
        const RECT before = her.rect();
        SCOPED_TRACE("pressed at " + std::to_string(from.x) + ", " + std::to_string(from.y));
        ASSERT_TRUE(xdotool_drag(from, {from.x + shift, from.y}));
        RECT after = her.rect();
        // Under a window manager Wine loses the pointer grab of a borderless
        // window's first drag about half the time: a person tries again.
        if (with_window_manager() && after.left == before.left) {
            ASSERT_TRUE(her.body_point(from));
            ASSERT_TRUE(xdotool_drag(from, {from.x + shift, from.y}));
            after = her.rect();
        }
        EXPECT_NEAR(after.left - before.left, shift, 3) << describe(before) << " -> " << describe(after);
        EXPECT_EQ(after.bottom, work.bottom) << "she stands on the bottom of the work area";
        EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
        const RECT x = x_rect(her.window);
        EXPECT_NEAR(x.left, after.left, 1) << "the X server has her where Windows has her: " << describe(x);
        EXPECT_NEAR(x.top, after.top, 1) << describe(x);

        cross_her(her);
        const RECT crossed = her.rect();
        EXPECT_EQ(crossed.left, after.left) << "the pointer crossing her moved her: " << describe(crossed);
        EXPECT_EQ(crossed.top, after.top);
        EXPECT_TRUE(her.notices("CLICK").empty()) << "a drag is no click";
    }
}

PERSON_CASES(PersonDrag);
