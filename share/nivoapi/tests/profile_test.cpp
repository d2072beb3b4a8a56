// Profile documents: the same reading as the Windows profile functions, and a
// file replaced in one piece with the last good copy kept (the text rules are
// in portable/profile_text_test.cpp).
#include <gtest/gtest.h>

#include <windows.h>

#include "nivoapi_memory.h"
#include "nivoapi_profile.h"
#include "test_support.h"

TEST(Profile, ReadsAsTheProfileFunctionsDo) {
    temp_folder folder;
    const std::string text =
        "; a comment\r\n[Config]\r\n  Topmost = 0 \r\nNAME=\"quoted "
        "value\"\r\nBAD=12abc\r\nEMPTY=\r\n\r\n[other]\r\nTOPMOST=7\r\n";
    write_file(folder.file("a.ini"), text);
    profile_document d = profile_parse(text);
    const char* ini = nullptr;
    std::string path = folder.file("a.ini");
    ini = path.c_str();
    struct {
        const char *section, *key;
    } cases[] = {{"CONFIG", "TOPMOST"}, {"config", "name"},    {"CONFIG", "BAD"},       {"CONFIG", "EMPTY"},
                 {"OTHER", "TOPMOST"},  {"CONFIG", "MISSING"}, {"NOSECTION", "TOPMOST"}};
    for (const auto& c : cases) {
        char expected[64];
        GetPrivateProfileStringA(c.section, c.key, "<none>", expected, sizeof expected, ini);
        auto got = profile_get(d, c.section, c.key);
        EXPECT_EQ(got.value_or("<none>"), expected) << c.section << "/" << c.key;
        EXPECT_EQ(profile_get_int(d, c.section, c.key, 99),
                  static_cast<int>(GetPrivateProfileIntA(c.section, c.key, 99, ini)))
            << c.section << "/" << c.key;
    }
}

TEST(Profile, SaveReplacesInOnePieceAndKeepsTheLastGoodCopy) {
    temp_folder folder;
    std::string path = folder.file("config.ini");
    profile_document d;
    profile_set(d, "A", "X", "1");
    ASSERT_EQ(profile_save(d, path.c_str()), 1);
    EXPECT_EQ(read_file(path), "[A]\r\nX=1\r\n");
    EXPECT_FALSE(path_exists(path + ".new")) << "no temporary file left behind";
    profile_set(d, "A", "X", "2");
    ASSERT_EQ(profile_save(d, path.c_str()), 1);
    EXPECT_EQ(read_file(path + ".bak"), "[A]\r\nX=1\r\n") << "the previous file is the last good copy";

    // What a write cut by a power failure leaves: an empty or NUL-filled file.
    for (const std::string& broken : {std::string(), std::string(64, '\0')}) {
        write_file(path, broken);
        profile_document loaded;
        EXPECT_EQ(profile_load(&loaded, path.c_str()), profile_source_last_good);
        EXPECT_EQ(profile_get(loaded, "A", "X").value_or(""), "1");
        // Saving over a broken file keeps the good copy instead of the broken one.
        ASSERT_EQ(profile_save(loaded, path.c_str()), 1);
        EXPECT_EQ(read_file(path + ".bak"), "[A]\r\nX=1\r\n");
    }
    // A missing file is a first run: empty, and no copy is read.
    DeleteFileA(path.c_str());
    profile_document fresh;
    EXPECT_EQ(profile_load(&fresh, path.c_str()), profile_source_file);
    EXPECT_TRUE(fresh.lines.empty());
}
