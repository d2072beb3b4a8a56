// model.txt and the click-area files as texts: the view lines, the motion
// lists and the click areas.  No windows.h: built natively as well, where its
// tests and fuzz target run.
#include "mascot_model_text.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "nivoapi_random.h"
#include "nivoapi_string.h"

namespace {

std::vector<std::string> lines_of(const char* text) {
    std::vector<std::string> lines;
    if (!text) return lines;
    const char* p = text;
    if (std::strlen(p) >= 3 && static_cast<unsigned char>(p[0]) == 0xEF && static_cast<unsigned char>(p[1]) == 0xBB &&
        static_cast<unsigned char>(p[2]) == 0xBF)
        p += 3;
    std::string line;
    for (; *p; ++p) {
        if (*p == '\n') {
            lines.push_back(line);
            line.clear();
            continue;
        }
        line += *p;
        if (line.size() == 511) {
            lines.push_back(line);
            line.clear();
        }
    }
    if (!line.empty()) lines.push_back(line);
    // A line ends at its first CR as well.
    for (auto& l : lines) {
        std::size_t cr = l.find('\r');
        if (cr != std::string::npos) l.resize(cr);
    }
    return lines;
}

// Positions, angles and planes beyond this are no view anyone set on purpose:
// they put the model out of sight or break the projection.
constexpr float view_limit = 1.0e6f;

bool usable_view_number(float value) { return std::isfinite(value) && std::fabs(value) <= view_limit; }

// Reads n comma-separated numbers: blanks may stand before a number, not
// before a comma.  Integers are read as doubles, which hold every 32-bit value
// exactly (a float would round 2147483647 up past int).
bool parse_numbers(const char* text, int n, bool integers, double* out) {
    const char* p = text;
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        if (integers) out[i] = static_cast<double>(std::strtol(p, &end, 10));
        else out[i] = std::strtod(p, &end);
        if (end == p) return false;
        p = end;
        if (i + 1 < n) {
            if (*p != ',') return false;
            ++p;
        }
    }
    return true;
}

bool starts_nocase(const std::string& line, const char* prefix) {
    std::size_t n = std::strlen(prefix);
    if (line.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(line[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// A list item: a motion number, or $select{a|b|c} choosing one at random.
bool item_value(std::string item, int* value) {
    if (starts_nocase(item, "$select{")) {
        std::size_t close = item.find('}');
        if (close == std::string::npos) return false;
        std::string body = item.substr(8, close - 8);
        std::vector<std::string> options;
        std::size_t from = 0;
        for (;;) {
            std::size_t bar = body.find('|', from);
            options.push_back(body.substr(from, bar == std::string::npos ? std::string::npos : bar - from));
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        std::int32_t r = static_cast<std::int32_t>(random_next());
        std::uint32_t magnitude = r == INT32_MIN ? 0u : static_cast<std::uint32_t>(r < 0 ? -r : r);
        item = options[magnitude % options.size()];
    }
    *value = std::atoi(item.c_str());
    return true;
}

}  // namespace

void model_view_defaults(model_view* view) {
    const float model[6] = {0, -5, -5, 0, 0, 0}, camera[6] = {0, 10, -22, 0, 10, 0};
    std::memcpy(view->model, model, sizeof model);
    std::memcpy(view->camera, camera, sizeof camera);
    view->near_far[0] = 0.1f;
    view->near_far[1] = 250.0f;
    view->background[0] = view->background[1] = view->background[2] = 1;
}

namespace {

// n view numbers into out; false (out untouched) when the line is broken or
// holds a value no view can use (NaN, infinity, beyond view_limit).
bool parse_view_numbers(const char* text, int n, float* out, bool* refused) {
    double numbers[6];
    if (!parse_numbers(text, n, false, numbers)) return false;
    for (int i = 0; i < n; ++i)
        if (!usable_view_number(static_cast<float>(numbers[i]))) {
            *refused = true;
            return false;
        }
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(numbers[i]);
    return true;
}

}  // namespace

int model_view_parse(const char* text, model_view* view, std::string* refused_line) {
    int all_usable = 1;
    for (const std::string& line : lines_of(text)) {
        if (line.empty() || line[0] != '@') continue;
        std::string rest = line.substr(1);
        bool refused = false;
        if (starts_nocase(rest, "MODEL:")) {
            if (!parse_view_numbers(rest.c_str() + 6, 6, view->model, &refused)) {
                const float d[6] = {0, -5, -5, 0, 0, 0};
                std::memcpy(view->model, d, sizeof d);
            }
        } else if (starts_nocase(rest, "CAMERA:")) {
            if (!parse_view_numbers(rest.c_str() + 7, 6, view->camera, &refused)) {
                const float d[6] = {0, 10, -22, 0, 10, 0};
                std::memcpy(view->camera, d, sizeof d);
            }
        } else if (starts_nocase(rest, "NEARFAR:")) {
            if (!parse_view_numbers(rest.c_str() + 8, 2, view->near_far, &refused)) {
                view->near_far[0] = 0.5f;  // not the defaults: what the format gives a broken line
                view->near_far[1] = 200.0f;
            }
        } else if (starts_nocase(rest, "BACKGROUND:")) {
            double rgb[3];
            if (parse_numbers(rest.c_str() + 11, 3, true, rgb)) {
                for (int i = 0; i < 3; ++i) view->background[i] = model_saturated_int(rgb[i]);
            } else {
                view->background[0] = view->background[1] = view->background[2] = 1;
            }
        }
        if (refused && all_usable) {
            all_usable = 0;
            if (refused_line) *refused_line = line;
        }
    }
    return all_usable;
}

bool model_list_parse(const char* text, const char* name, int* entries, int* count, int* loops,
                      bool (*exists)(void* context, int motion), void* context) {
    for (const std::string& line : lines_of(text)) {
        if (line.empty() || line[0] != '#') continue;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || line.compare(1, colon - 1, name) != 0 || std::strlen(name) != colon - 1)
            continue;
        // The first line of that name counts, whether or not it holds a list.
        std::size_t comma = line.find(',', colon + 1);
        if (comma == std::string::npos) return false;
        std::string mode = line.substr(colon + 1, comma - colon - 1);
        *loops = starts_nocase(mode, "ONCE") ? 0 : 1;
        *count = 0;
        std::size_t from = comma + 1;
        for (int looked = 0; looked < 17 && from <= line.size() && *count < model_list_limit; ++looked) {
            std::size_t next = line.find(',', from);
            std::string item = line.substr(from, next == std::string::npos ? std::string::npos : next - from);
            int value = 0;
            if (item_value(item, &value) && exists(context, value)) entries[(*count)++] = value;
            if (next == std::string::npos) break;
            from = next + 1;
        }
        return *count > 0;
    }
    return false;
}

int model_areas_parse(const char* text, click_area* areas) {
    int count = 0;
    for (const std::string& line : lines_of(text)) {
        if (count >= model_click_areas) break;
        if (line.empty() || line[0] != '#') continue;
        std::size_t colon = line.find(':');
        if (colon == std::string::npos || colon == 1) continue;
        double numbers[4];
        if (!parse_numbers(line.c_str() + colon + 1, 4, true, numbers)) continue;
        click_area& a = areas[count++];
        a.left = model_saturated_int(numbers[0]);
        a.top = model_saturated_int(numbers[1]);
        a.right = model_saturated_int(numbers[2]);
        a.bottom = model_saturated_int(numbers[3]);
        string_format(a.label, sizeof a.label, "%s", line.substr(1, colon - 1).c_str());
    }
    return count;
}

std::string model_view_line(const float m[6], const float c[6], const float nf[2]) {
    char text[1024];
    string_format(text, sizeof text,
                  "@MODEL:%3.1f,%3.1f,%3.1f,%3.1f,%3.1f,%3.1f\r\n@CAMERA:%3.1f,%3.1f,%3.1f,%3.1f,%3.1f,%3.1f\r\n"
                  "@NEARFAR:%1.2f,%3.1f\r\n",
                  m[0], m[1], m[2], m[3], m[4], m[5], c[0], c[1], c[2], c[3], c[4], c[5], nf[0], nf[1]);
    return text;
}

// A whole number as an int, saturated at int's ends: a cast of a value out of
// range would be undefined.
int model_saturated_int(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}
