// document.xml of characters, themes and options as texts (module
// mascot_document_text): single elements of a section, and a theme's colours,
// positions and scale.  No windows.h: built natively as well.
#pragma once

#include <cstddef>
#include <cstdint>

enum document_info_kind {
    document_name = 1,
    document_version = 2,
    document_craftsman = 3,
    document_comment = 4,
    document_identity = 5,
};

enum document_element_result {
    document_element_read = 1,
    document_element_missing = 0,
    document_element_too_long = -1,
};

// The opening tag of an element kind ("<name>"), "" for no kind.
const char* document_element_tag(int kind);
// The element of that kind inside a section's content, copied into buffer
// (which holds "-" unless it was read).
int document_section_element(const char* section, int kind, char* buffer, std::size_t size);

struct theme_rgb {
    std::uint8_t red, green, blue;
};

struct theme_rect {
    std::int32_t left, top, right, bottom;
};

struct theme_document {
    double scale;  // 1.0, or a percentage above 100 as a factor
    theme_rect client, menu, ok;
    theme_rgb text, border_light, border_shadow, key;
};

// A theme document's <configuration> content.  1 when read; 0 when <theme> or
// <designs> is missing, and missing then names it.  Missing colours read as
// black, missing positions as all 0.
int theme_document_parse(const char* configuration, theme_document* theme, const char** missing);
