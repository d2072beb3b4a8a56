// The engine's script files, macros and word list as texts: which items an
// event scores, the lines read back, the built-in replace values of a fixed
// moment, and the answers of intelligence.txt.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "nivoapi_memory.h"
#include "nivoapi_random.h"
#include "sorvik_intelligence.h"
#include "sorvik_script.h"

namespace {

// Its items are numbered 1, 2 and 4, leaving a gap at 3; item 2 names its attribute in lower case
// and item 1's script holds an entity, and the tests below depend on all three.
const char* const click_file =
    "<event><information>NOTICE</information><parameter>CLICK</parameter></event>"
    "<items><item no=\"1\"><attribute>FACE,SPRING</attribute><script>one &amp; two</script></item>"
    "<item no=\"2\"><attribute>face</attribute><script>two</script></item>"
    "<item no=\"4\"><attribute>FACE</attribute><script>after a gap</script></item></items>";

// Only the fields the tests read are set; the weekday is taken as given, not worked out from the
// date, and minutes and seconds stay zero.
std::tm moment(int year, int month, int day, int hour, int weekday) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_wday = weekday;
    return t;
}

}  // namespace

TEST(ScriptText, ScoresItemsOfTheMatchingEventOnlyUpToTheFirstGap) {
    std::vector<sorvik_attribute> attributes = {{"FACE", 5.0}, {"SPRING", 1.0}};
    // Item 1 scores FACE 5 plus SPRING 1 = 6, item 2's lower-case face still scores 5, and item 4
    // is never scored because numbering stops at the absent item 3.
    EXPECT_EQ(sorvik_script_scores(click_file, "NOTICE", "CLICK", attributes), (std::vector<double>{6.0, 5.0}));
    // Another event's parameter, an empty text and a file cut off inside its event all give no
    // scores.
    EXPECT_TRUE(sorvik_script_scores(click_file, "NOTICE", "START", attributes).empty());
    EXPECT_TRUE(sorvik_script_scores("", "NOTICE", "CLICK", attributes).empty());
    EXPECT_TRUE(sorvik_script_scores("<event><information>NOTICE", "NOTICE", "CLICK", attributes).empty());
}

TEST(ScriptText, ReadsAnItemsLineWithTheFilesEntitiesUndone) {
    struct {
        int number;
        bool found;
        const char* line;
    } cases[] = {{1, true, "one & two"}, {2, true, "two"}, {3, false, ""}, {4, true, "after a gap"}, {0, false, ""}};
    for (const auto& c : cases) {
        std::string line;
        // Item 4 is still readable by number even though scoring stops before it; 0 and the absent
        // 3 are not found.
        EXPECT_EQ(sorvik_script_line(click_file, c.number, line), c.found) << c.number;
        if (c.found) {
            EXPECT_EQ(line, c.line) << c.number;
        }
    }
    // The lookups must leave no tracked allocation behind.
    EXPECT_EQ(memory_live_count(), 0u);
}

TEST(ScriptText, AFileCutOffOrNotAScriptNamesWhatItLacks) {
    struct {
        std::string text;
        const char* missing;
    } cases[] = {
        {click_file, ""},
        {std::string(click_file).substr(0, 60), "<event>"},  // cut inside the event
        {std::string(click_file).substr(0, 120), "<items>"},
        {"<event><parameter>CLICK</parameter></event><items></items>", "<information>"},
        {"<event><information>NOTICE</information></event><items></items>", "<parameter>"},
        {"", "<event>"},
        {std::string("\0\xFF\xFE garbage", 12), "<event>"},
    };
    // The event header ends at byte 76, so the first 60 bytes stop inside it and the event is what
    // is missing; the first 120 stop just after item 1's attribute text, with <items> opened but
    // never closed. The garbage case starts with a NUL, so as a C string it is empty and reads
    // like the "" case.
    for (const auto& c : cases) EXPECT_STREQ(sorvik_script_missing(c.text.c_str()), c.missing) << c.text;
    EXPECT_STREQ(sorvik_script_missing(nullptr), "<event>");
}

TEST(ScriptText, BuiltInValuesFollowTheMomentAndListWordsTheRest) {
    // The key food still finds the entry written Food, and empty, whose value is blank, answers
    // (?) just like a key that is absent.
    sorvik_replace_list words = {{true, true, "Food", "cake"}, {true, false, "empty", ""}};
    int name_reads = 0;
    // December 14 at 04:00 with weekday 1: the cases expect 月 for weekday 1, 冬 for December and 早朝
    // for hour 4.
    sorvik_replace_context context{moment(2026, 12, 14, 4, 1), [&] {
                                       ++name_reads;
                                       return sorvik_character_name_of("<information><name>Nivo</name></information>");
                                   }};
    struct {
        const char* key;
        const char* value;
    } cases[] = {{"year", "2026"}, {"month", "12"},  {"day", "14"},      {"hour", "4"},
                 {"week", "月"},   {"season", "冬"}, {"period", "早朝"}, {"character", "Nivo"},
                 {"food", "cake"}, {"empty", "(?)"}, {"missing", "(?)"}};
    for (const auto& c : cases) EXPECT_EQ(sorvik_replace_value_in(c.key, &words, context), c.value) << c.key;
    // The name callback runs once, for the character key alone, so other keys never read the
    // document.
    EXPECT_EQ(name_reads, 1);  // the document is read only when the name is asked for
    EXPECT_EQ(sorvik_character_name_of("<information></information>"), "No Name");
    // A document without a name element, or no document at all, gives "No Name".
    EXPECT_EQ(sorvik_character_name_of(nullptr), "No Name");
}

TEST(ScriptText, MacrosExpandSelectsThenValuesAsTextWithinTheBound) {
    // A fixed seed keeps the select choice repeatable.
    random_seed(7);
    auto value_of = [](const std::string& key) {
        return key == "self" ? std::string("$replace{self}!") : "<" + key + ">";
    };
    // The select drops its quotes, and the self value is inserted as text: its own $replace{self}
    // is not expanded again.
    EXPECT_EQ(sorvik_expand_macros_with("$select{\"a b\"} $replace{x}$replace{self}", value_of),
              "a b <x>$replace{self}!");
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "$replace{long}";
    auto long_value = [](const std::string&) { return std::string(100, 'x'); };
    // 2000 macros of 100 characters each would make 200000 characters; the expanded text must stay
    // within sorvik_expanded_limit.
    EXPECT_LE(sorvik_expand_macros_with(many, long_value).size(), sorvik_expanded_limit);
}

TEST(ScriptText, StandardAttributesOfAMoment) {
    // March 7 at 05:00 with weekday 6 gives eight names: NORMAL, then TSUN or DERE, then month,
    // season, weekday, WEEKEND for weekday 6, the hour and DAWN.
    std::vector<sorvik_attribute> a = sorvik_standard_attributes(moment(2026, 3, 7, 5, 6), 3);
    ASSERT_EQ(a.size(), 8u);
    std::vector<std::string> names;
    for (const auto& x : a) names.push_back(x.name);
    EXPECT_EQ(names[0], "NORMAL");
    // Either name is accepted in second place, so the test does not depend on which one the engine
    // picks.
    EXPECT_TRUE(names[1] == "TSUN" || names[1] == "DERE");
    EXPECT_EQ(std::vector<std::string>(names.begin() + 2, names.end()),
              (std::vector<std::string>{"MARCH", "SPRING", "SATURDAY", "WEEKEND", "05:00", "DAWN"}));
}

TEST(WordList, AnswersByKeywordThenTheDefault) {
    // Keywords match anywhere in the typed text, so おは is found inside おはよう and weather inside
    // "the weather"; the line "only" has no answer, so typing only falls through to the #default
    // line.
    const char* list = "$ comment\r\nおは おはようございます\r\nonly\r\n#default one\r\nweather sunny\r\n";
    struct {
        const char* typed;
        bool found;
        const char* answer;
    } cases[] = {{"おはよう", true, "おはようございます"},
                 {"the weather", true, "sunny"},
                 {"only", true, "default one"},
                 {"nothing", true, "default one"}};
    for (const auto& c : cases) {
        std::string answer;
        EXPECT_EQ(sorvik_intelligence_lookup(list, c.typed, answer), c.found) << c.typed;
        EXPECT_EQ(answer, c.answer) << c.typed;
    }
    std::string answer;
    // With no #default line and no keyword found, the lookup fails.
    EXPECT_FALSE(sorvik_intelligence_lookup("only keyword-less\r\n", "nothing here", answer));
}

TEST(WordList, TextIsUtf8WithoutNulBytes) {
    struct {
        std::string bytes;
        bool text;
    } cases[] = {
        {"", true},
        {"おは おはようございます\r\n#default\r\n", true},
        {"\xEF\xBB\xBFword answer\r\n", true},
        {std::string("word\0answer", 11), false},
        {"\x82\xA8\x82\xCD Shift_JIS\r\n", false},
        {"cut \xE3\x81", false},
    };
    // An empty text counts as text and a leading byte order mark is allowed, while an embedded
    // NUL, bytes that are not valid UTF-8 and a sequence cut off at the end are all refused.
    for (const auto& c : cases) EXPECT_EQ(sorvik_word_list_is_text(c.bytes), c.text) << testing::PrintToString(c.bytes);
}
