// The standard attributes of the present moment: NORMAL, the mood, month,
// season, weekday, week part, hour and part of the day.
#include <cstdio>

#include "nivoapi_random.h"
#include "sorvik_script.h"

const char* sorvik_mood(std::uint32_t draw, int personality) {
    // The draw is taken as signed. For a non-negative draw, personality 1 sets the bar at 10,
    // giving TSUN on 10 of every 100 values, and personality 3 sets it at 50.
    int r = static_cast<std::int32_t>(draw);
    return r % 100 < 20 * personality - 10 ? "TSUN" : "DERE";
}

std::vector<sorvik_attribute> sorvik_standard_attributes(const std::tm& now, int personality) {
    static const char* const months[12] = {"JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
                                           "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    static const char* const weekdays[7] = {"SUNDAY",   "MONDAY", "TUESDAY", "WEDNESDAY",
                                            "THURSDAY", "FRIDAY", "SATURDAY"};
    int month = now.tm_mon, hour = now.tm_hour, weekday = now.tm_wday;
    // tm_mon counts from 0, so 2..4 is March to May, and December to February fall to WINTER.
    const char* season = month >= 2 && month <= 4    ? "SPRING"
                         : month >= 5 && month <= 7  ? "SUMMER"
                         : month >= 8 && month <= 10 ? "AUTUMN"
                                                     : "WINTER";
    // For example, hour 4 gives DAWN, 11 gives DAYTIME, and 18 onward gives NIGHT.
    const char* part = hour <= 3    ? "MIDNIGHT"
                       : hour <= 5  ? "DAWN"
                       : hour <= 10 ? "MORNING"
                       : hour <= 17 ? "DAYTIME"
                                    : "NIGHT";
    char hour_text[8];
    // "%02d:00" gives "07:00"; the five characters and the NUL fit in 8 bytes.
    std::snprintf(hour_text, sizeof hour_text, "%02d:00", hour);
    // Month, weekday and hour, the narrowest attributes, weigh 1.5. NORMAL is always present, so
    // any item naming it scores above zero.
    return {
        {"NORMAL", 0.5},          {sorvik_mood(random_next(), personality), 1.0},
        {months[month], 1.5},     {season, 1.0},
        {weekdays[weekday], 1.5}, {weekday == 0 || weekday == 6 ? "WEEKEND" : "WEEKDAY", 1.0},
        {hour_text, 1.5},         {part, 1.0},
    };
}
