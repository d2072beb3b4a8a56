// The element search: narrowing with nesting, whole-content comparison, values.
#include <gtest/gtest.h>

#include <string>

#include "nivoapi_memory.h"
#include "nivoapi_xml.h"

namespace {

// Narrows a whole text to one element; "<fail>" when the search fails.
std::string narrow(const char* text, const char* open, const char* close) {
    // Default members are null, which is the unbound state that narrowing rejects.
    xml_range range;
    if (!xml_range_bind(&range, text) || !xml_range_narrow(&range, open, close)) return "<fail>";
    return std::string(range.begin, range.end);
}

}  // namespace

// Nesting trace for "<u>a<u>b</u>": the outer open gives depth 1, the inner open depth 2, the
// close drops it to 1, then the text ends before depth reaches 0, so the search fails.
TEST(XmlNarrow, FindsContentCountingNesting) {
    struct {
        const char* tag;
        const char* text;
        const char* expected;
    } cases[] = {
        {"a", "<a>x</a>", "x"},
        {"a", "junk <a>first</a><a>second</a>", "first"},
        {"u", "<u>out<u>in</u>tail</u>", "out<u>in</u>tail"},  // the outer element keeps the inner whole
        {"u", "<u><u><u>3</u></u></u>after", "<u><u>3</u></u>"},
        {"u", "<u>a<u>b</u>", "<fail>"},  // inner closes, outer never does
        {"a", "<a></a>", "<fail>"},       // present but empty = missing
        {"a", "<a>never closed", "<fail>"},
        {"a", "<b>x</b>", "<fail>"},
        {"a", "<A>x</A>", "<fail>"},  // tags are case-sensitive
        {"a", "<a>x</b></a>", "x</b>"},
        {"a", "<a>\r\n spaced \r\n</a>", "\r\n spaced \r\n"},
        {"item no=\"2\"", "<item no=\"1\">a</item><item no=\"2\">b</item>", "b"},
    };
    for (auto& c : cases) {
        // The open tag carries the whole tag with its attribute as one substring, so `<item
        // no="2">` skips the no="1" element; the close tag keeps only the name before the first
        // space, giving `</item>`.
        std::string open = std::string("<") + c.tag + ">";
        std::string name = std::string(c.tag).substr(0, std::string(c.tag).find(' '));
        std::string close = "</" + name + ">";
        EXPECT_EQ(narrow(c.text, open.c_str(), close.c_str()), c.expected) << c.text;
    }
}

// Bounds are enforced: a tag found in the whole text is invisible once the range is narrowed.
TEST(XmlNarrow, SearchesOnlyInsideTheChosenRange) {
    const char* text = "<incantation><priority>WIFE</priority></incantation><script>outside</script>";
    xml_range range;
    ASSERT_TRUE(xml_range_bind(&range, text));
    ASSERT_TRUE(xml_range_narrow(&range, "<incantation>", "</incantation>"));
    // Narrowing works in place and a failed narrow leaves its range empty, so each attempt starts
    // from a fresh copy.
    xml_range inner = range;
    EXPECT_FALSE(xml_range_narrow(&inner, "<script>", "</script>"));
    inner = range;
    ASSERT_TRUE(xml_range_narrow(&inner, "<priority>", "</priority>"));
    // Equality covers the whole content, so a prefix or an extra trailing space fails.
    EXPECT_TRUE(xml_range_equals(&inner, "WIFE"));
    EXPECT_FALSE(xml_range_equals(&inner, "WIF"));
    EXPECT_FALSE(xml_range_equals(&inner, "WIFE "));

    EXPECT_FALSE(xml_range_bind(&range, ""));
    EXPECT_FALSE(xml_range_bind(&range, nullptr));
    xml_range unbound;
    // A default-constructed range has null bounds and fails without searching.
    EXPECT_FALSE(xml_range_narrow(&unbound, "<a>", "</a>"));
}

TEST(XmlValues, DupCopyAndInt) {
    xml_range range;
    xml_range_bind(&range, "<n>-123</n><m>12abc</m><e>x</e>");
    xml_range n = range, m = range, e = range;
    xml_range_narrow(&n, "<n>", "</n>");
    xml_range_narrow(&m, "<m>", "</m>");
    xml_range_narrow(&e, "<e>", "</e>");
    // Leading digits are read and the rest ignored: "12abc" gives 12. Content with no digits, "x",
    // gives 0.
    EXPECT_EQ(xml_range_to_int(&n), -123);
    EXPECT_EQ(xml_range_to_int(&m), 12);
    EXPECT_EQ(xml_range_to_int(&e), 0);

    // The copy is tracked memory and must be released through memory_free.
    char* dup = xml_range_dup(&n);
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "-123");
    memory_free(dup, "test", __FILE__, __LINE__, 1);
    xml_range empty;
    EXPECT_EQ(xml_range_dup(&empty), nullptr);

    char buffer[5];
    // Without a buffer it reports length 4; with room it returns 4+1=5; four bytes leave no room
    // for the zero, so 0.
    EXPECT_EQ(xml_range_copy(&n, nullptr, 0), 4);
    EXPECT_EQ(xml_range_copy(&n, buffer, 5), 5);
    EXPECT_STREQ(buffer, "-123");
    EXPECT_EQ(xml_range_copy(&n, buffer, 4), 0) << "no room for the zero byte";
}

TEST(XmlValues, ColourAndRectangleAllOrNothing) {
    xml_range range;
    xml_color color;
    xml_range_bind(&range, "<color><red>300</red><green>20</green><blue>30</blue></color>");
    EXPECT_EQ(xml_read_color(&range, &color, 1, 2, 3), 1);
    // Components are stored as bytes: 300 becomes 300-256=44.
    EXPECT_EQ(color.red, 300 & 0xFF);
    EXPECT_EQ(color.green, 20);
    EXPECT_EQ(color.blue, 30);
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&color);
    EXPECT_EQ(bytes[0], 30) << "byte order is blue, green, red, 0";
    EXPECT_EQ(bytes[3], 0);

    // Blue is missing, so the whole read fails and every component, even the red and green already
    // read, takes its default.
    xml_range_bind(&range, "<color><red>10</red><green>20</green></color>");
    EXPECT_EQ(xml_read_color(&range, &color, 1, 2, 3), 0);
    EXPECT_EQ(color.red, 1);
    EXPECT_EQ(color.green, 2) << "components that were read still give way to the defaults";
    EXPECT_EQ(color.blue, 3);

    xml_rect rect;
    xml_range_bind(&range, "<rect><left>-5</left><top>6</top><right>700</right><bottom>80</bottom></rect>");
    EXPECT_EQ(xml_read_rect(&range, &rect, 0, 0, 0, 0), 1);
    EXPECT_EQ(rect.left, -5);
    EXPECT_EQ(rect.bottom, 80);
    // An empty bottom counts as missing, because narrowing fails on empty content.
    xml_range_bind(&range, "<rect><left>1</left><top>2</top><right>3</right><bottom></bottom></rect>");
    EXPECT_EQ(xml_read_rect(&range, &rect, 9, 8, 7, 6), 0);
    EXPECT_EQ(rect.left, 9);
    EXPECT_EQ(rect.bottom, 6);
}

// The second case stops at 1 because no="2" is missing. The third finds no="1" after no="2", then
// looks for no="2" only past that match, so again 1.
TEST(XmlValues, CountsAnUnbrokenAscendingRun) {
    struct {
        const char* text;
        int expected;
    } cases[] = {
        {"<item no=\"1\">a</item><item no=\"2\">b</item><item no=\"3\">c</item>", 3},
        {"<item no=\"1\">a</item><item no=\"3\">c</item>", 1},
        {"<item no=\"2\">b</item><item no=\"1\">a</item>", 1},  // search goes on from the last match
        {"<item no=\"2\">b</item>", 0},
        {"<item>plain</item>", 0},
    };
    for (auto& c : cases) {
        xml_range range;
        xml_range_bind(&range, c.text);
        EXPECT_EQ(xml_count_numbered(&range, "no"), c.expected) << c.text;
    }
}

namespace {

// The text is 7*levels+1 bytes for a one-letter name: three per open tag, four per close tag and
// the "x".
std::string nested(const char* name, int levels) {
    std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
    std::string text;
    for (int i = 0; i < levels; ++i) text += open;
    text += "x";
    for (int i = 0; i < levels; ++i) text += close;
    return text;
}

// Bytes looked at by one narrow over text to the outermost pair.
std::uint64_t work_of_narrow(const std::string& text, bool* found) {
    xml_range r;
    xml_range_bind(&r, text.c_str());
    // The counter is cumulative per thread, so the work of one narrow is the difference across it.
    std::uint64_t before = xml_bytes_examined();
    *found = xml_range_narrow(&r, "<a>", "</a>") && xml_range_length(&r) == static_cast<int>(text.size()) - 7;
    return xml_bytes_examined() - before;
}

}  // namespace

TEST(XmlNarrow, WorkGrowsLinearlyWithSameNameNesting) {
    // n levels, then 2n: a linear search looks at about twice as many bytes,
    // the old one at four times as many.
    for (int n : {500, 4000}) {
        bool found_n = false, found_2n = false;
        std::uint64_t work_n = work_of_narrow(nested("a", n), &found_n);
        std::uint64_t work_2n = work_of_narrow(nested("a", 2 * n), &found_2n);
        EXPECT_TRUE(found_n && found_2n) << n;
        // Doubling the levels doubles the text, so a linear search gives a ratio near 2 and a
        // quadratic one near 4.
        double ratio = static_cast<double>(work_2n) / static_cast<double>(work_n);
        EXPECT_GT(ratio, 1.8) << n;
        EXPECT_LT(ratio, 2.2) << n;
        // And in absolute terms: a few looks at each byte, not one per level.
        EXPECT_LT(work_2n, 8u * nested("a", 2 * n).size()) << n;
    }
    // A cut-off document with deep nesting fails just as fast.
    std::string cut = nested("a", 4000);
    // Half the text plus ten keeps every open tag and a few closes; depth never returns to 0, so
    // the outer element never closes.
    cut.resize(cut.size() / 2 + 10);
    xml_range r;
    xml_range_bind(&r, cut.c_str());
    std::uint64_t before = xml_bytes_examined();
    EXPECT_EQ(xml_range_narrow(&r, "<a>", "</a>"), 0);
    EXPECT_LT(xml_bytes_examined() - before, 8u * cut.size());
}
