// The settings keys the host writes to config.ini, for tests that check a
// written file is complete.
#pragma once

#include <utility>
#include <vector>

// Every key the host writes, section by section.
inline const std::vector<std::pair<const char*, const char*>>& settings_written_keys() {
    static const std::vector<std::pair<const char*, const char*>> keys = {
        {"CONFIG", "TOPMOST"},         {"CONFIG", "DELAYTIME"}, {"CONFIG", "EMTIME"},
        {"CONFIG", "LANGUAGE"},        {"FONT", "FONTNAME"},    {"FONT", "FONTSIZE"},
        {"CHARACTER", "CHARACTER"},    {"THEME", "THEME"},      {"STATUS", "MASCOT_X"},
        {"STATUS", "CONTROL_WIDTH"},   {"STATUS", "TEXTCOLOR"}, {"TALK", "TALK"},
        {"TALK", "MEMORYQUALITY"},     {"CONFIG", "GICPLOG"},   {"ERROR", "NIVOMEM"},
        {"HIDDENOPTION", "TASKBARFIX"}};
    return keys;
}
