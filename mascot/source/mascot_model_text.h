// model.txt and the click-area files as texts (module mascot_model_text): the
// view settings, the motion lists by name and the click areas of a motion.
#pragma once

#include <cstddef>
#include <string>

inline constexpr int model_list_limit = 16;
inline constexpr int model_click_motions = 128;
inline constexpr int model_click_areas = 16;

struct click_area {
    int left, top, right, bottom;
    char label[256];
};

struct model_view {
    float model[6];   // position x, y, z, rotation x, y, z
    float camera[6];  // position x, y, z, target x, y, z
    float near_far[2];
    int background[3];  // red, green, blue
};

// model.txt reading, shared with the character module's view reading:
// defaults, then the "@" lines of the file's text.
void model_view_defaults(model_view* view);
// Returns 0 when a line held a value no view can use (NaN, infinity, beyond a
// million): that line gets its defaults and, when refused_line is given, the
// first such line is copied there.
int model_view_parse(const char* text, model_view* view, std::string* refused_line = nullptr);
// The motion list of that name from model.txt's text: entries (at most 16),
// loop flag; false when there is no such list or it yields no motion.  A
// motion counts when exists(number) is true.
bool model_list_parse(const char* text, const char* name, int* entries, int* count, int* loops,
                      bool (*exists)(void* context, int motion), void* context);
// One click-area file's text into areas; returns how many (at most 16).
int model_areas_parse(const char* text, click_area* areas);
// The view line of the settings dialog.
std::string model_view_line(const float model[6], const float camera[6], const float near_far[2]);
// A whole number as an int, saturated at int's ends (a cast of a value out of
// range would be undefined); 0 for NaN.
int model_saturated_int(double value);
