// document.xml and language files as texts: elements of a section, a theme's
// colours, positions and scale, and texts looked up by group and number.
#include <gtest/gtest.h>

#include <string>

#include "mascot_document_text.h"
#include "mascot_language_text.h"

// A failed read writes "-" into the buffer: a comment of 14 characters doesn't fit in 8, and an
// absent element or an unknown kind such as 99 counts as missing.
TEST(DocumentText, ElementsOfASectionFitOrAreRefused) {
    const char* information = "<name>Alice</name><comment>a long comment</comment>";
    struct {
        int kind;
        std::size_t size;
        int result;
        const char* buffer;
    } cases[] = {
        {document_name, 64, document_element_read, "Alice"},
        {document_comment, 8, document_element_too_long, "-"},
        {document_version, 64, document_element_missing, "-"},
        {99, 64, document_element_missing, "-"},
    };
    for (const auto& c : cases) {
        // The buffer is not filled beforehand, so each expected text, "-" included, comes from
        // document_section_element itself, which is held to c.size rather than the array's 64.
        char buffer[64];
        EXPECT_EQ(document_section_element(information, c.kind, buffer, c.size), c.result) << c.kind;
        EXPECT_STREQ(buffer, c.buffer) << c.kind;
    }
    EXPECT_STREQ(document_element_tag(document_identity), "<identity>");
}

// A colour missing a component is black, a number too big for int is held to its range, an absent
// position is 0, and scale 150 reads as 1.5. Parsing returns 1, or 0 with missing pointing at the
// first required tag that is absent or empty.
TEST(DocumentText, ThemeColoursPositionsAndScale) {
    const char* configuration =
        "<theme><designs><design label=\"text\"><color><red>10</red><green>20</green><blue>30</blue></color></design>"
        "<design label=\"key\"><color><red>1</red><green>2</green></color></design></designs>"
        "<positions><position label=\"client\"><rect><left>8</left><top>9</top><right>99999999999</right>"
        "<bottom>-7</bottom></rect></position><position label=\"scale\">150</positions></theme>";
    theme_document theme{};
    const char* missing = nullptr;
    // ASSERT rather than EXPECT, because the field checks that follow mean nothing if the parse
    // failed.
    ASSERT_EQ(theme_document_parse(configuration, &theme, &missing), 1);
    EXPECT_EQ(theme.text.red, 10);
    EXPECT_EQ(theme.text.blue, 30);
    EXPECT_EQ(theme.key.red, 0) << "a colour missing a component is black";
    EXPECT_EQ(theme.client.top, 9);
    EXPECT_EQ(theme.client.right, 2147483647) << "held to int's range";
    EXPECT_EQ(theme.client.bottom, -7);
    EXPECT_EQ(theme.menu.left, 0);
    EXPECT_DOUBLE_EQ(theme.scale, 1.5);
    // theme and missing are reused: a failed parse only has to set missing, here to the outer tag
    // itself.
    EXPECT_EQ(theme_document_parse("<theme></theme>", &theme, &missing), 0);
    EXPECT_STREQ(missing, "<theme>") << "an empty element counts as missing";
    EXPECT_EQ(theme_document_parse("<theme><x/></theme>", &theme, &missing), 0);
    EXPECT_STREQ(missing, "<designs>");
}

// The text is found by group and number: \n in the text comes out as \r\n. A hit that doesn't fit
// the size, a group the text lacks, or an unknown group returns 0 and leaves the number written
// out in decimal. Group 4098 reads this text's one sheet, with number 0 giving its label and 1101
// giving its item 1.
TEST(LanguageText, TextsByGroupAndNumber) {
    const char* text =
        "<configuration><property><labels><items><item id=\"3\">Three\\nlines</item></items></labels>"
        "<sheets><sheet label=\"system1a\"><label>General</label><items><item id=\"1\">Top</item></items></sheet>"
        "</sheets></property><menus><menu label=\"main\"><items><item id=\"2\">Exit</item></items></menu></menus>"
        "<dialogs><dialog label=\"main\"><items><item id=\"7\">Broken file</item></items></dialog></dialogs>"
        "</configuration>";
    struct {
        int group, number;
        std::size_t size;
        int found;
        const char* buffer;
    } cases[] = {
        {language_group_labels, 3, 64, 1, "Three\r\nlines"},
        {4098, 0, 64, 1, "General"},
        {4098, 1101, 64, 1, "Top"},
        {language_group_menu_main, 2, 64, 1, "Exit"},
        {language_group_dialog_main, 7, 64, 1, "Broken file"},
        {language_group_dialog_main, 7, 5, 0, "7"},
        {language_group_dialog_sheet, 7, 64, 0, "7"},
        {12345, 1, 64, 0, "1"},
    };
    for (const auto& c : cases) {
        char buffer[64];
        EXPECT_EQ(language_text_find(text, c.group, c.number, buffer, c.size), c.found) << c.group << "/" << c.number;
        EXPECT_STREQ(buffer, c.buffer) << c.group << "/" << c.number;
    }
    // The sheet item number taken from a full number: 1101 gives 1 and 1216 gives 16.
    EXPECT_EQ(language_sheet_item(1101), 1);
    EXPECT_EQ(language_sheet_item(1216), 16);
}
