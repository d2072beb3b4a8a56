// Code page, UTF-8 and UTF-16 conversions with their acceptance rules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include <windows.h>

#include "nivoapi_charset.h"
#include "nivoapi_memory.h"

namespace {

std::wstring to_utf16(const char* utf8) {
    int units = charset_utf8_to_utf16(utf8, nullptr, 0);
    if (units <= 0) return L"<measure failed>";
    std::wstring out(static_cast<size_t>(units), L'\0');
    if (!charset_utf8_to_utf16(utf8, out.data(), units)) return L"<failed>";
    out.resize(static_cast<size_t>(units - 1));
    return out;
}

std::string to_utf8(const wchar_t* wide) {
    int size = charset_utf16_to_utf8(wide, nullptr, 0);
    std::string out(static_cast<size_t>(size), '\0');
    EXPECT_EQ(charset_utf16_to_utf8(wide, out.data(), size), size);
    out.resize(static_cast<size_t>(size - 1));
    return out;
}

}  // namespace

TEST(CharsetUtf8, DecodesOneToThreeByteSequences) {
    EXPECT_EQ(to_utf16("abc"), L"abc");
    EXPECT_EQ(to_utf16("\xC3\xA9"), L"\u00E9");
    EXPECT_EQ(to_utf16("\xE3\x81\x82\xE3\x81\x84"), L"\u3042\u3044");
    EXPECT_EQ(to_utf16("\xEF\xBB\xBFmark"), L"mark") << "a leading byte-order mark is skipped";
    EXPECT_EQ(to_utf16(""), L"");
}

TEST(CharsetUtf8, TakesFourByteCharactersAndReplacesEachBadByte) {
    struct {
        const char* utf8;
        const wchar_t* utf16;
    } cases[] = {
        {"\xF0\x9F\x98\x80", L"\xD83D\xDE00"},  // an emoji: a surrogate pair
        {"a\xF0\x9F\x98\x80"
         "b",
         L"a\xD83D\xDE00"
         L"b"},
        {"\xC0\x80", L"\xFFFD\xFFFD"},  // overlong lead byte
        {"\xC3", L"\xFFFD"},            // cut off by the end
        {"\xE3\x81", L"\xFFFD\xFFFD"},  // cut off by the end
        {"\xC3\x41",
         L"\xFFFD"
         L"A"},                                                   // wrong continuation byte: A survives
        {"\x80", L"\xFFFD"},                                      // stray continuation byte
        {"\xFC\xE3\x81\x82\xE3\x81\x84", L"\xFFFD\x3042\x3044"},  // a six-byte lead swallows nothing
        {"\xF4\x90\x80\x80", L"\xFFFD\xFFFD\xFFFD\xFFFD"},        // beyond U+10FFFF
    };
    for (const auto& c : cases) EXPECT_EQ(to_utf16(c.utf8), c.utf16) << testing::PrintToString(c.utf8);
    EXPECT_EQ(charset_utf8_to_utf16("\xC3\x41", nullptr, 0), 3);
    EXPECT_EQ(charset_utf8_to_utf16("\xF0\x9F\x98\x80", nullptr, 0), 3);
}

TEST(CharsetUtf8, FullBufferIsCutAndTerminated) {
    wchar_t buffer[3] = {1, 1, 1};
    EXPECT_EQ(charset_utf8_to_utf16("abcd", buffer, 3), 0);
    EXPECT_EQ(buffer[2], 0);
    EXPECT_EQ(charset_utf8_to_utf16("ab", buffer, 3), 3);

    char out[4];
    EXPECT_EQ(charset_utf16_to_utf8(L"a\u3042", out, 4), 0) << "three more bytes do not fit";
    EXPECT_STREQ(out, "a");
    EXPECT_EQ(charset_utf16_to_utf8(L"a\u3042", out, 5 - 1 + 1), 5);
}

TEST(CharsetUtf16, EncodesPairsAsOneCharacter) {
    EXPECT_EQ(to_utf8(L"a\u00E9\u3042"), "a\xC3\xA9\xE3\x81\x82");
    // U+1F600 as a surrogate pair becomes its four bytes and comes back as
    // the same pair; the six bytes older files may hold read as that pair too.
    std::string four = to_utf8(L"\xD83D\xDE00");
    EXPECT_EQ(four, "\xF0\x9F\x98\x80");
    EXPECT_EQ(to_utf16(four.c_str()), L"\xD83D\xDE00");
    EXPECT_EQ(to_utf16("\xED\xA0\xBD\xED\xB8\x80"), L"\xD83D\xDE00");
    EXPECT_EQ(to_utf8(L"a\xD83D"
                      L"b"),
              "a\xEF\xBF\xBD"
              "b")
        << "a lone half is a replacement character";
    EXPECT_EQ(to_utf8(L""), "");
}

// The test configuration names the code page it means to run under.
TEST(CharsetCodePage, RunsUnderTheConfiguredCodePage) {
    const char* expected = std::getenv("NIVO_EXPECT_CODE_PAGE");
    if (!expected) GTEST_SKIP() << "no code page configured";
    EXPECT_EQ(GetACP(), static_cast<UINT>(std::atoi(expected)));
}

TEST(CharsetCodePage, RoundTripsThroughTheSystemCodePage) {
    // Text that both Western and Japanese code pages hold.
    const char* ascii = "Nivo Mascot 1.0";
    char* utf8 = charset_convert(ascii, charset_code_page_to_utf8);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, ascii);
    memory_free(utf8, "test", __FILE__, __LINE__, 1);
    EXPECT_EQ(charset_convert(ascii, 3), nullptr) << "unknown direction";

    if (GetACP() == 932) {
        const char* sjis = "\x83\x7D\x83\x58\x83\x52\x83\x62\x83\x67";  // マスコット
        char* text = charset_convert(sjis, charset_code_page_to_utf8);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "\xE3\x83\x9E\xE3\x82\xB9\xE3\x82\xB3\xE3\x83\x83\xE3\x83\x88");
        char* back = charset_convert(text, charset_utf8_to_code_page);
        ASSERT_NE(back, nullptr);
        EXPECT_STREQ(back, sjis);
        EXPECT_EQ(charset_ansi_to_utf8(sjis, nullptr, 0), 16);
        memory_free(text, "test", __FILE__, __LINE__, 1);
        memory_free(back, "test", __FILE__, __LINE__, 1);
    } else {
        char* text = charset_convert("caf\xE9", charset_code_page_to_utf8);
        ASSERT_NE(text, nullptr);
        EXPECT_STREQ(text, "caf\xC3\xA9");
        memory_free(text, "test", __FILE__, __LINE__, 1);
        // A character the code page lacks becomes its default character.
        char* lossy = charset_convert("\xE3\x81\x82", charset_utf8_to_code_page);
        ASSERT_NE(lossy, nullptr);
        EXPECT_STREQ(lossy, "?");
        memory_free(lossy, "test", __FILE__, __LINE__, 1);
    }
    EXPECT_EQ(memory_live_count(), 0u);
}

TEST(CharsetCodePage, AnsiConversionNeverWritesPastTheBuffer) {
    char buffer[8];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(charset_ansi_to_utf8("longer than four", buffer, 4), 0);
    EXPECT_EQ(buffer[4], 'Z');
    EXPECT_EQ(charset_ansi_to_utf8("ok", nullptr, 5), 0) << "no buffer";
}
