#include "mascot_document_text.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

const char* const element_tags[][2] = {
    {nullptr, nullptr}, {"<name>", "</name>"}, {"<version>", "</version>"}, {"<craftsman>", "</craftsman>"},
    {"<comment>", "</comment>"}, {"<identity>", "</identity>"},
};

// The decimal number at the start of a content (blanks first allowed), 0
// without digits; held to int's range (atoi's overflow is undefined).
int number_at_start(const xml_range& r) {
    char text[32] = {};
    int n = xml_range_length(&r);
    std::memcpy(text, r.begin, static_cast<std::size_t>(n < 31 ? n : 31));
    long long value = std::strtoll(text, nullptr, 10);
    return value > INT_MAX ? INT_MAX : value < INT_MIN ? INT_MIN : static_cast<int>(value);
}

bool component(const xml_range& outer, const char* name, int* value) {
    char open[32], close[32];
    std::snprintf(open, sizeof open, "<%s>", name);
    std::snprintf(close, sizeof close, "</%s>", name);
    xml_range r = outer;
    if (!xml_range_narrow(&r, open, close)) return false;
    *value = number_at_start(r);
    return true;
}

theme_rgb read_design(const xml_range& designs, const char* label) {
    char open[64];
    std::snprintf(open, sizeof open, "<design label=\"%s\">", label);
    xml_range r = designs;
    int red = 0, green = 0, blue = 0;
    if (!xml_range_narrow(&r, open, "</design>") || !xml_range_narrow(&r, "<color>", "</color>") ||
        !component(r, "red", &red) || !component(r, "green", &green) || !component(r, "blue", &blue))
        return {0, 0, 0};
    return {static_cast<std::uint8_t>(red), static_cast<std::uint8_t>(green), static_cast<std::uint8_t>(blue)};
}

theme_rect read_position(const xml_range& theme, const char* label) {
    char open[64];
    std::snprintf(open, sizeof open, "<position label=\"%s\">", label);
    xml_range r = theme;
    theme_rect p{0, 0, 0, 0};
    int left, top, right, bottom;
    if (xml_range_narrow(&r, open, "</position>") && xml_range_narrow(&r, "<rect>", "</rect>") &&
        component(r, "left", &left) && component(r, "top", &top) && component(r, "right", &right) &&
        component(r, "bottom", &bottom))
        p = {left, top, right, bottom};
    return p;
}

double read_scale(const xml_range& theme) {
    xml_range r = theme;
    if (!xml_range_narrow(&r, "<position label=\"scale\">", "</positions>")) return 1.0;
    int n = number_at_start(r);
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
    if (static_cast<std::size_t>(xml_range_length(&r)) + 1 > size) return document_element_too_long;
    xml_range_copy(&r, buffer, static_cast<int>(size));
    return document_element_read;
}

int theme_document_parse(const char* configuration, theme_document* theme, const char** missing) {
    xml_range whole, content, designs;
    *missing = "<theme>";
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
