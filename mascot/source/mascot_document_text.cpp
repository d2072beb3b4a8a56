/*
 * Pulls values out of document texts held in memory, through xml_range views narrowed between an
 * opening and a closing tag, so nothing here allocates. Single elements are copied by kind through
 * a table of tag pairs indexed by the document_info_kind values. theme_document_parse narrows to
 * <theme> and then to <designs>, then fills each colour, position and the scale on its own, so one
 * missing entry only leaves its own default.
 */
#include "mascot_document_text.h"

#include <cstdio>

#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

// Indexed directly by document_info_kind, which starts at 1, so row 0 is a placeholder and the
// rows must stay in the enum's order.
const char* const element_tags[][2] = {
    {nullptr, nullptr},          {"<name>", "</name>"},
    {"<version>", "</version>"}, {"<craftsman>", "</craftsman>"},
    {"<comment>", "</comment>"}, {"<identity>", "</identity>"},
};

theme_rgb read_design(const xml_range& designs, const char* label) {
    char open[64];
    std::snprintf(open, sizeof open, "<design label=\"%s\">", label);
    // Each lookup narrows a copy, so the shared range stays whole for the next label.
    xml_range r = designs;
    xml_color color;
    if (!xml_range_narrow(&r, open, "</design>") || !xml_read_color(&r, &color, 0, 0, 0)) return {0, 0, 0};
    return {color.red, color.green, color.blue};
}

theme_rect read_position(const xml_range& theme, const char* label) {
    char open[64];
    std::snprintf(open, sizeof open, "<position label=\"%s\">", label);
    xml_range r = theme;
    xml_rect rect;
    if (!xml_range_narrow(&r, open, "</position>") || !xml_read_rect(&r, &rect, 0, 0, 0, 0)) return {0, 0, 0, 0};
    return {rect.left, rect.top, rect.right, rect.bottom};
}

double read_scale(const xml_range& theme) {
    xml_range r = theme;
    if (!xml_range_narrow(&r, "<position label=\"scale\">", "</positions>")) return 1.0;
    int n = xml_range_to_int(&r);
    // Only values above 100 count: 150 gives 1.5, while 100, 80 or an unreadable value give 1.0.
    return n > 100 ? n / 100.0 : 1.0;
}

}  // namespace

const char* document_element_tag(int kind) {
    return kind >= document_name && kind <= document_identity ? element_tags[kind][0] : "";
}

int document_section_element(const char* section, int kind, char* buffer, std::size_t size) {
    if (!buffer || size == 0) return document_element_missing;
    string_format(buffer, size, "%s", "-");
    if (kind < document_name || kind > document_identity) return document_element_missing;
    xml_range r;
    if (!section || !xml_range_bind(&r, section) || !xml_range_narrow(&r, element_tags[kind][0], element_tags[kind][1]))
        return document_element_missing;
    // The content and its terminator must fit: a 9-character element needs size 10, so size 9
    // reports too long and leaves the "-".
    if (static_cast<std::size_t>(xml_range_length(&r)) + 1 > size) return document_element_too_long;
    xml_range_copy(&r, buffer, static_cast<int>(size));
    return document_element_read;
}

int theme_document_parse(const char* configuration, theme_document* theme, const char** missing) {
    xml_range whole, content, designs;
    *missing = "<theme>";
    // missing is set before each step that can fail, so on a 0 return it names the first section
    // not found; it is emptied once both were found.
    if (!configuration || !xml_range_bind(&whole, configuration)) return 0;
    content = whole;
    if (!xml_range_narrow(&content, "<theme>", "</theme>")) return 0;
    designs = content;
    *missing = "<designs>";
    if (!xml_range_narrow(&designs, "<designs>", "</designs>")) return 0;
    *missing = "";
    theme->text = read_design(designs, "text");
    theme->border_light = read_design(designs, "border-light");
    theme->border_shadow = read_design(designs, "border-shadow");
    theme->key = read_design(designs, "key");
    theme->scale = read_scale(content);
    theme->client = read_position(content, "client");
    theme->menu = read_position(content, "menu");
    theme->ok = read_position(content, "ok");
    return 1;
}
