// Lip sync: the shape each revealed character asks for, and what a talk
// that is being revealed asks of the mouth.  (The running host's mouth:
// living_e2e_test.cpp.)
#include <gtest/gtest.h>

#include <vector>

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
