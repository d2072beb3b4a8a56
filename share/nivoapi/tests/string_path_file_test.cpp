// Bounded formatting, the path rule, comparison, and whole-file loading.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <windows.h>

#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_string.h"
#include "test_support.h"

// The return value is the full length plus the terminator, even when cut: "ab-42" has 5 characters
// and gives 6, and "abcdef" gives 7 while the 4-byte buffer keeps "abc".
TEST(StringFormat, MeasuresWritesAndCuts) {
    EXPECT_EQ(string_format(nullptr, 0, "%s-%d", "ab", 42), 6);
    char small[4];
    EXPECT_EQ(string_format(small, sizeof small, "%s", "abcdef"), 7);
    EXPECT_STREQ(small, "abc");
}

// The 8-byte buffer holds at most 7 characters plus the terminator, so "1234567" fits and
// "12345678" needs 9 bytes and fails.
TEST(StringFormat, FitSucceedsOnlyWhenTheWholeTextFits) {
    char buffer[8];
    EXPECT_EQ(string_format_fit(buffer, sizeof buffer, "%s", "1234567"), 1);  // exactly size - 1
    EXPECT_STREQ(buffer, "1234567");
    EXPECT_EQ(string_format_fit(buffer, sizeof buffer, "%s", "12345678"), 0);
    for (char c : buffer) EXPECT_EQ(c, 0) << "a failed fit clears the whole buffer";
}

TEST(StringFormat, AllocGivesExactTrackedText) {
    char* text = string_format_alloc("%s:%03d", "motion", 7);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "motion:007");
    // The message states the expectation: the allocation is exactly length plus one bytes, checked
    // through the three bytes just past the terminator.
    EXPECT_EQ(std::memcmp(text + std::strlen(text) + 1, "EOM", 3), 0) << "exactly length plus one bytes";
    memory_free(text, "test", __FILE__, __LINE__, 1);
}

// Bytes above 0x7F are not folded and are expected to compare as unsigned, so "\xE9" sorts above
// "e"; a shorter prefix sorts first.
TEST(StringCompare, IgnoresAsciiCaseOnly) {
    struct {
        const char *a, *b;
        int expected;
    } cases[] = {
        {"Option", "OPTION", 0}, {"abc", "abd", -1}, {"abd", "ABC", 1},           {"", "", 0},
        {"ab", "abc", -1},       {"\xE9", "e", 1},   {"\x82\xA0", "\x82\xA0", 0},
    };
    for (auto& c : cases) EXPECT_EQ(string_compare_nocase(c.a, c.b), c.expected) << c.a << " / " << c.b;

    const char* text = "character\\Corvelle\\MODEL.pmx";
    // The match starts after "character\" (10 characters) and "Corvelle\" (9 more), at offset 19,
    // although the case differs on both sides.
    EXPECT_EQ(string_find_nocase(text, "model.PMX"), text + 19);
    EXPECT_EQ(string_find_nocase(text, "missing"), nullptr);
}

TEST(PathJoin, JoinsWithBackslashesAndRefusesTooDeep) {
    char path[path_size];
    EXPECT_EQ(path_join(path, sizeof path, {"C:\\mascot", "character", "corvelle", "character.dll"}), 1);
    EXPECT_STREQ(path, "C:\\mascot\\character\\corvelle\\character.dll");

    // The 259-character folder plus "\a" makes 261 characters and is refused, leaving an empty
    // string; 257 plus 2 makes 259 and fits.
    std::string folder(259, 'f');
    EXPECT_EQ(path_join(path, sizeof path, {folder.c_str(), "a"}), 0);
    EXPECT_EQ(path[0], 0);
    std::string exact(257, 'g');  // 257 + "\\" + "a" = 259 characters: still fits
    EXPECT_EQ(path_join(path, sizeof path, {exact.c_str(), "a"}), 1);
}

TEST(PathModuleFolder, IsTheExecutablesFolder) {
    char folder[path_size];
    ASSERT_EQ(path_module_folder(nullptr, folder, sizeof folder), 1);
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, MAX_PATH);
    std::string expected(exe);
    // Cutting at the last backslash drops the file name and the backslash itself, so the expected
    // folder has no trailing separator.
    expected.resize(expected.rfind('\\'));
    EXPECT_EQ(folder, expected);
}

TEST(PathDeleteTree, DeletesEverythingButDotEntries) {
    temp_folder temp;
    // A path that does not exist gives 0, while a single file or a whole tree gives 1.
    EXPECT_EQ(path_delete_tree(temp.file("missing").c_str()), 0);

    std::string file = temp.file("single.txt");
    write_file(file, "x");
    EXPECT_EQ(path_delete_tree(file.c_str()), 1);
    EXPECT_FALSE(path_exists(file));

    std::string plain = temp.file("plain");
    make_folder(plain);
    make_folder(plain + "\\deep");
    write_file(plain + "\\deep\\a.txt", "a");
    write_file(plain + "\\b.txt", "b");
    EXPECT_EQ(path_delete_tree(plain.c_str()), 1);
    EXPECT_FALSE(path_exists(plain));

    std::string dotted = temp.file("dotted");
    make_folder(dotted);
    // Names starting with a dot are expected to survive, so the folder itself stays while every
    // other entry goes.
    write_file(dotted + "\\.keep", "k");
    write_file(dotted + "\\gone.txt", "g");
    EXPECT_EQ(path_delete_tree(dotted.c_str()), 1);
    EXPECT_TRUE(path_exists(dotted + "\\.keep"));
    EXPECT_FALSE(path_exists(dotted + "\\gone.txt"));
}

TEST(FileLoadText, ByteOrderMarkRule) {
    temp_folder temp;
    struct {
        std::string bytes, expected;
    } cases[] = {
        {"\xEF\xBB\xBF", ""},      // only a mark: empty text
        {"\xEF\xBB", "\xEF\xBB"},  // two bytes: loaded as they are
        {"\xEF\xBB\xBFhello", "hello"}, {"plain\r\ntext", "plain\r\ntext"}, {"", ""},
    };
    // Each case overwrites the same file, because the output stream truncates it.
    for (auto& c : cases) {
        std::string path = temp.file("t.txt");
        write_file(path, c.bytes);
        // The second argument 0 loads the bytes unconverted; the test below passes 1 to ask for
        // the code-page conversion.
        char* text = file_load_text(path.c_str(), 0);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::string(text), c.expected);
        memory_free(text, "test", __FILE__, __LINE__, 1);
    }
    EXPECT_EQ(file_load_text(temp.file("missing.txt").c_str(), 0), nullptr);
    EXPECT_EQ(file_load_text(nullptr, 0), nullptr);
    EXPECT_TRUE(file_exists(temp.file("t.txt").c_str()));
    EXPECT_FALSE(file_exists(temp.path().c_str())) << "a folder is not a file";
}

TEST(FileLoadText, ConvertsUtf8ToTheCodePage) {
    temp_folder temp;
    std::string path = temp.file("u.txt");
    write_file(path,
               "\xEF\xBB\xBF"
               "caf\xC3\xA9 \xE3\x81\x82");  // "café あ"
    char* text = file_load_text(path.c_str(), 1);
    ASSERT_NE(text, nullptr);
    // Each code page keeps what it has and replaces what it lacks.
    if (GetACP() == 932) {
        EXPECT_NE(std::strstr(text, " \x82\xA0"), nullptr) << text;
    }
    if (GetACP() == 1252) {
        EXPECT_EQ(std::string(text, 5), "caf\xE9 ");
    }
    EXPECT_EQ(std::strncmp(text, "caf", 3), 0);
    memory_free(text, "test", __FILE__, __LINE__, 1);

    // A character the code page lacks (an emoji) and a stray byte become its
    // default character; the rest of the text is kept.
    write_file(path, "bad \xF0\x9F\x98\x80 four-byte \x80!");
    text = file_load_text(path.c_str(), 1);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::strncmp(text, "bad ", 4), 0);
    EXPECT_NE(std::strstr(text, " four-byte "), nullptr) << text;
    // The last byte still being '!' shows that the replacements did not swallow the text after
    // them.
    EXPECT_EQ(text[std::strlen(text) - 1], '!');
    memory_free(text, "test", __FILE__, __LINE__, 1);
    // Every buffer from file_load_text went back through memory_free, so no tracked allocation may
    // remain.
    EXPECT_EQ(memory_live_count(), 0u);
}

TEST(FileProfile, WritesIntegers) {
    temp_folder temp;
    std::string ini = temp.file("config.ini");
    ASSERT_TRUE(profile_write_int("SYSTEM", "COUNT", -42, ini.c_str()));
    // The Windows reader parses the written text back to the same negative number.
    EXPECT_EQ(GetPrivateProfileIntA("SYSTEM", "COUNT", 0, ini.c_str()), -42);
}
