// model.txt and click-area files as texts: view lines, motion lists, click
// areas, and numbers no view or area can use.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "mascot_model_text.h"

namespace {

// Motion checks handed to model_list_parse as a context and a motion number. always accepts every
// motion, and below_five stands for a model with five motions, 0 to 4.
bool always(void*, int) { return true; }
bool below_five(void*, int motion) { return motion >= 0 && motion < 5; }

}  // namespace

// The first word after @ is read without regard to case, as "@model" shows. A broken NEARFAR line
// gives 0.5 and 200, which differ from the 0.1 used when there is no NEARFAR line at all.
TEST(ModelText, ViewLinesAndMotionLists) {
    model_view view;
    model_view_defaults(&view);
    model_view_parse("@model:0,-5,-5,0,3.14,0\r\n@NEARFAR:x,y\r\n@BACKGROUND:0,255,0\r\n", &view);
    EXPECT_FLOAT_EQ(view.model[4], 3.14f);
    EXPECT_FLOAT_EQ(view.near_far[0], 0.5f) << "a broken NEARFAR line gives 0.5 and 200";
    EXPECT_FLOAT_EQ(view.near_far[1], 200.0f);
    EXPECT_EQ(view.background[1], 255);
    model_view_defaults(&view);
    model_view_parse("@MODEL:1, 2, 3, 0, 0, 0\n", &view);
    EXPECT_FLOAT_EQ(view.model[2], 3);
    // The earlier values 1,2,3 do not survive: a blank before a comma puts the whole MODEL line
    // back to the defaults, 0 and −5.
    model_view_parse("@MODEL:1 ,2,3,0,0,0\n", &view);
    EXPECT_FLOAT_EQ(view.model[0], 0) << "a blank before a comma resets to the default";
    EXPECT_FLOAT_EQ(view.model[1], -5);
    EXPECT_FLOAT_EQ(view.near_far[0], 0.1f) << "no NEARFAR line: the defaults";

    // ONCE, in any case, gives loops 0, and any other word gives 1. The list name must match case
    // exactly, and a line with no entries is not found. Entries stop at 16, the first matching
    // line wins, "x" reads as 0, and an unclosed $select is skipped.
    struct {
        const char* text;
        const char* name;
        bool found;
        int loops;
        std::vector<int> entries;
    } cases[] = {
        {"#wave:ONCE,3,4\n", "wave", true, 0, {3, 4}},
        {"#wave:once,3,4\n", "wave", true, 0, {3, 4}},
        {"#wave:LOOP,3\n", "wave", true, 1, {3}},
        {"#wave:X,3\n", "wave", true, 1, {3}},
        {"#wave:ONCE\n", "wave", false, 0, {}},
        {"#Wave:ONCE,1\n", "wave", false, 0, {}},
        {"#pick:LOOP,$select{5}\n", "pick", true, 1, {5}},
        {"#pick:LOOP,$SELECT{2|2},$select{2|5,3\n", "pick", true, 1, {2, 3}},
        {"#a:LOOP,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20\n",
         "a",
         true,
         1,
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"#w:LOOP, 7,x\n#w:LOOP,1\n", "w", true, 1, {7, 0}},
    };
    for (auto& c : cases) {
        // 16 entries, the most model_list_parse fills, as the 20-entry case shows.
        int entries[16], count = 0, loops = -1;
        bool found = model_list_parse(c.text, c.name, entries, &count, &loops, always, nullptr);
        EXPECT_EQ(found, c.found) << c.text;
        if (!found) continue;
        EXPECT_EQ(loops, c.loops) << c.text;
        EXPECT_EQ(std::vector<int>(entries, entries + count), c.entries) << c.text;
    }
    int entries[16], count = 0, loops = 0;
    // Motion 9 is dropped and 2 is kept. When every entry is dropped, as with a lone 9, the list
    // counts as not found.
    EXPECT_TRUE(model_list_parse("#w:LOOP,9,2\n", "w", entries, &count, &loops, below_five, nullptr));
    EXPECT_EQ(count, 1) << "motion 9 of a model with 5 motions is dropped";
    EXPECT_FALSE(model_list_parse("#w:LOOP,9\n", "w", entries, &count, &loops, below_five, nullptr));

    // Model and camera values are written with one decimal, near with two and far with one, each
    // line ending in CRLF.
    float m[6] = {0, -5, -5, 0, 0, 0}, c[6] = {0, 10, -22, 0, 10, 0}, nf[2] = {0.1f, 250};
    EXPECT_EQ(model_view_line(m, c, nf),
              "@MODEL:0.0,-5.0,-5.0,0.0,0.0,0.0\r\n@CAMERA:0.0,10.0,-22.0,0.0,10.0,0.0\r\n@NEARFAR:0.10,250.0\r\n");
}

// Skipped lines are a leading UTF-8 BOM, an empty label, three numbers and a line without #.
// Numbers beyond int saturate, so −99999999999 becomes INT_MIN.
TEST(ModelText, ClickAreasSkipBrokenLinesAndSaturateHugeNumbers) {
    click_area areas[model_click_areas];
    ASSERT_EQ(model_areas_parse("\xEF\xBB\xBF#FACE:10,5,10,30\r\n#:1,2,3,4\r\n#BAD:1,2,3\r\nignored\r\n"
                                "#HUGE:2147483647,-99999999999,0,60\r\n",
                                areas),
              2);
    EXPECT_STREQ(areas[0].label, "FACE");
    EXPECT_EQ(areas[0].bottom, 30);
    EXPECT_STREQ(areas[1].label, "HUGE");
    EXPECT_EQ(areas[1].left, 2147483647);
    EXPECT_EQ(areas[1].top, -2147483647 - 1);
    // 40 areas are more than the array holds, so the count stops at model_click_areas and nothing
    // is written past the end.
    std::string many;
    for (int i = 0; i < 40; ++i) many += "#A" + std::to_string(i) + ":1,2,3,4\n";
    EXPECT_EQ(model_areas_parse(many.c_str(), areas), model_click_areas);
}

// A value that is not finite as a float, such as nan or 1e300, makes the parse return 0 and names
// only the first refused line, without its line end. An integer background at INT_MAX is accepted.
TEST(ModelText, ViewNumbersNoViewCanUseAreRefusedAndNamed) {
    struct {
        const char* text;
        int usable;
        const char* refused;
    } cases[] = {
        {"@MODEL:0,0,0,0,0,0\n", 1, ""},
        {"@MODEL:nan,0,0,0,0,0\n", 0, "@MODEL:nan,0,0,0,0,0"},
        {"@CAMERA:0,0,1e300,0,0,0\r\n@NEARFAR:inf,1\n", 0, "@CAMERA:0,0,1e300,0,0,0"},
        {"@BACKGROUND:2147483647,0,0\n", 1, ""},
    };
    for (const auto& c : cases) {
        model_view view;
        model_view_defaults(&view);
        std::string refused;
        EXPECT_EQ(model_view_parse(c.text, &view, &refused), c.usable) << c.text;
        EXPECT_EQ(refused, c.refused) << c.text;
        // Whatever is refused, every camera value stays finite, so no refused number reaches the
        // view.
        for (float v : view.camera) EXPECT_TRUE(std::isfinite(v)) << c.text;
    }
}
