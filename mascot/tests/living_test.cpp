// Lip sync: the shape each revealed character asks for, and what a talk
// that is being revealed asks of the mouth.  The gaze: how a turn toward the
// cursor is shared by eyes, head and neck, and how it eases.  (The running
// host's mouth and eyes: living_e2e_test.cpp, person_eyes_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "mascot_gaze.h"
#include "mascot_lipsync.h"
#include "mascot_script.h"

TEST(LipSync, TheShapeOfEachCharacter) {
    struct shape_case {
        char32_t c;
        int shape;
    };
    const std::vector<shape_case> cases = {
        {U'か', mouth_a},      {U'あ', mouth_a},      {U'カ', mouth_a},      {U'ゃ', mouth_a},
        {U'き', mouth_i},      {U'シ', mouth_i},      {U'く', mouth_u},      {U'ゆ', mouth_u},
        {U'け', mouth_e},      {U'ネ', mouth_e},      {U'こ', mouth_o},      {U'を', mouth_o},
        {U'ん', mouth_closed}, {U'っ', mouth_closed}, {U'、', mouth_closed}, {U'。', mouth_closed},
        {U'！', mouth_closed}, {U' ', mouth_closed},  {U'\n', mouth_closed}, {U'a', mouth_a},
        {U'E', mouth_e},       {U'y', mouth_i},       {U'o', mouth_o},       {U'm', mouth_closed},
        {U'p', mouth_closed},  {U't', mouth_a},       {U'7', mouth_a},       {U'Ａ', mouth_a},
        {U'ｏ', mouth_o},      {U',', mouth_closed},  {U'.', mouth_closed},
    };
    for (const shape_case& c : cases) EXPECT_EQ(mouth_shape_of(c.c), c.shape) << static_cast<unsigned>(c.c);
    // Kanji alternate between the open shapes.
    int kanji = mouth_shape_of(U'今');
    EXPECT_TRUE(kanji == mouth_a || kanji == mouth_o);
    EXPECT_NE(mouth_shape_of(U'今'), mouth_shape_of(U'今' + 1));
}

TEST(LipSync, TheTalkDecidesWhileItIsRevealed) {
    mascot_talk_script script{};
    script.state = talk_revealing;
    EXPECT_EQ(lipsync_target(nullptr), mouth_closed) << "no talk";
    EXPECT_EQ(lipsync_target(&script), mouth_closed) << "nothing revealed yet";
    script.display = L"かき";
    EXPECT_EQ(lipsync_target(&script), mouth_i);
    script.display = L"こー";
    EXPECT_EQ(lipsync_target(&script), mouth_o) << "a long vowel keeps the shape";
    script.display = L"か、";
    EXPECT_EQ(lipsync_target(&script), mouth_closed);
    script.display = L"か";
    script.wait = 3;
    EXPECT_EQ(lipsync_target(&script), mouth_closed) << "a pause closes the mouth";
    script.wait = 0;
    script.state = talk_holding;
    EXPECT_EQ(lipsync_target(&script), mouth_closed) << "the reveal is over";
}

// The pointer anywhere on a 1280 x 800 screen around a 640 x 480 window at the
// bottom: the eyes never turn beyond their range (an iris slips out of the
// white beyond it), the head takes the rest, and the whole turn points the
// right way.
TEST(Gaze, TheEyesStayInTheirRangeAndTheHeadTakesTheRest) {
    const RECT window{320, 320, 960, 800};
    const gaze_angles range = gaze_eye_range();
    EXPECT_GT(range.yaw, 0.05f);
    EXPECT_LT(range.yaw, 0.25f) << "an eye's range is a small angle";
    EXPECT_LT(range.pitch, 0.2f);
    struct pointer_case {
        POINT at;
        int right, down;  // the sign the turn must have (0: any)
    };
    const std::vector<pointer_case> cases = {
        {{0, 0}, -1, -1},     {{1279, 0}, 1, -1},  {{0, 799}, -1, 1}, {{1279, 799}, 1, 1},
        {{640, 0}, 0, -1},    {{640, 799}, 0, 1},  {{0, 416}, -1, 0}, {{1279, 416}, 1, 0},
        {{500, 416}, -1, 0},  {{610, 430}, -1, 0}, {{-3000, -3000}, -1, -1}, {{5000, 5000}, 1, 1},
    };
    for (const pointer_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.at.x << "," << c.at.y);
        gaze_angles goal = gaze_goal(c.at, window, 100);
        gaze_turns turn = gaze_share(goal);
        EXPECT_LE(std::fabs(turn.eyes.yaw), range.yaw + 1e-6f);
        EXPECT_LE(std::fabs(turn.eyes.pitch), range.pitch + 1e-6f);
        if (c.right) {
            EXPECT_GT(turn.eyes.yaw * c.right, 0.0f);
        }
        if (c.right && std::fabs(goal.yaw) > range.yaw) {
            EXPECT_GT(turn.head.yaw * c.right, 0.0f) << "the head takes what the eyes cannot";
        }
        if (c.down) {
            EXPECT_GT(turn.eyes.pitch * c.down, 0.0f);
        }
        // Within the eyes' range the eyes turn alone; beyond it eyes and head
        // add up to the gaze until the head's own limit.
        if (std::fabs(goal.yaw) <= range.yaw) {
            EXPECT_EQ(turn.head.yaw, 0.0f);
        }
        EXPECT_LE(std::fabs(turn.eyes.yaw + turn.head.yaw), std::fabs(goal.yaw) + 1e-5f);
        if (std::fabs(goal.yaw) < 0.6f) {
            EXPECT_NEAR(turn.eyes.yaw + turn.head.yaw, goal.yaw, 1e-5f);
        }
        EXPECT_LE(std::fabs(turn.head.yaw), 0.8f);
        EXPECT_LE(std::fabs(turn.head.pitch), 0.5f);
    }
    // Strength 0: no turn at all.
    gaze_turns none = gaze_share(gaze_goal({0, 0}, window, 0));
    EXPECT_EQ(none.eyes.yaw, 0.0f);
    EXPECT_EQ(none.head.yaw, 0.0f);
}

// The gaze eases in and out: from rest it sets off slowly, then speeds up,
// and it settles on the goal without swinging past it, at 60 frames a second
// as at 10 (a busy machine), and a long pause lands on the goal.
TEST(Gaze, TheTurnEasesInAndOut) {
    for (float frame_ms : {1000.0f / 60, 100.0f}) {
        SCOPED_TRACE(frame_ms);
        gaze_state gaze{};
        const gaze_angles goal{0.8f, -0.3f};
        std::vector<float> yaw;
        for (float t = 0; t < 2000; t += frame_ms) {
            gaze_ease(gaze, goal, frame_ms);
            yaw.push_back(gaze.yaw);
            EXPECT_LE(gaze.yaw, goal.yaw + 1e-4f) << "no overshoot";
            EXPECT_GE(gaze.pitch, goal.pitch - 1e-4f) << "no overshoot";
        }
        float steepest = 0;
        for (std::size_t i = 1; i < yaw.size(); ++i) {
            EXPECT_GE(yaw[i], yaw[i - 1]) << "never back";
            steepest = std::max(steepest, yaw[i] - yaw[i - 1]);
        }
        EXPECT_NEAR(yaw.back(), goal.yaw, 0.01f) << "settled within two seconds";
        // Ease in: the first step is well below the steepest; ease out: so
        // are the steps before it settles.
        EXPECT_LT(yaw[0], 0.8f * steepest);
        std::size_t near_end = static_cast<std::size_t>(1200 / frame_ms);
        EXPECT_LT(yaw[near_end] - yaw[near_end - 1], 0.3f * steepest);
        // Halfway it is neither at the start nor at the goal.
        std::size_t half = static_cast<std::size_t>(200 / frame_ms);
        EXPECT_GT(yaw[half], 0.1f * goal.yaw);
        EXPECT_LT(yaw[half], 0.95f * goal.yaw);
    }
    gaze_state paused{};
    gaze_ease(paused, {0.5f, 0.2f}, 60000);  // a minute without frames
    EXPECT_NEAR(paused.yaw, 0.5f, 0.01f);
    EXPECT_NEAR(paused.pitch, 0.2f, 0.01f);
}
