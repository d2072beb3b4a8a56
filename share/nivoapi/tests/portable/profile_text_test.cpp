// Profile text (config.ini and the usage records as documents): writes that
// change only their own line, and which texts count as ones we wrote.
#include <gtest/gtest.h>

#include <string>

#include "nivoapi_profile.h"

TEST(Profile, SetAndRemoveTouchOnlyTheirOwnLines) {
    profile_document d = profile_parse("; keep me\r\n[A]\r\nX=1\r\n\r\n[B]\r\nY=2\r\n");
    profile_set(d, "a", "x", "5");
    profile_set(d, "A", "Z", "6");
    profile_set(d, "C", "W", "7");
    profile_set_int(d, "B", "Y", -3);
    profile_remove(d, "B", "NOTHERE");
    EXPECT_EQ(profile_text(d), "; keep me\r\n[A]\r\nx=5\r\nZ=6\r\n\r\n[B]\r\nY=-3\r\n[C]\r\nW=7\r\n");
    profile_remove(d, "A", "Z");
    EXPECT_FALSE(profile_get(d, "A", "Z"));
    EXPECT_EQ(profile_get(d, "C", "W").value_or(""), "7");
}

TEST(Profile, UsableTextsAreThoseWeCouldHaveWritten) {
    EXPECT_TRUE(profile_text_usable("[A]\r\nX=1\r\n"));
    EXPECT_FALSE(profile_text_usable(""));
    EXPECT_FALSE(profile_text_usable(std::string("\0\0\0\0", 4)));
    EXPECT_FALSE(profile_text_usable(std::string("[A]\r\nX=\0", 8)));
    EXPECT_FALSE(profile_text_usable("X=1\r\n"));
}
