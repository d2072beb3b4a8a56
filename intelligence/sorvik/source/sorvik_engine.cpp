/*
 * Decides how the character starts. sorvik_start_kind reads COUNT/LATESTDATE from the settings,
 * takes the local clock and passes both to sorvik_start_kind_of. That function compares the stored
 * "year.day" (tm_year, tm_yday) with the current values: an empty date gives FIRSTRUN, the same
 * day or earlier gives AGAIN, a gap of one to seven days gives nullptr, and more gives REVIVE.
 */
#include "sorvik_engine.h"

#include <cstdio>

#include "nivoapi_profile.h"
#include "sorvik_platform.h"

sorvik_system sorvik;

const char* const sorvik_event_keys[sorvik_event_count] = {
    "BACKSEAT", "CLICK", "STROKE", "EXIT", "HEALTHCARE", "MESSAGE", "RESOURCE", "START", "TWEET", "NOTSUPPORTED",
};

namespace {

bool is_leap(int year) { return year % 4 == 0 && year % 100 != 0; }

}  // namespace

void sorvik_utf8_cut(std::string& text, std::size_t limit) {
    if (text.size() <= limit) return;
    std::size_t end = limit;
    // Back to the start of the character that the limit falls into.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    text.resize(end);
}

const char* sorvik_start_kind_of(const char* latest_date, int year_count, int day_of_year) {
    if (!latest_date || !*latest_date) return "FIRSTRUN";
    int stored_year = 0, stored_day = 0;
    // A date without two numbers gives no start kind.
    if (std::sscanf(latest_date, "%d.%d", &stored_year, &stored_day) < 2) return nullptr;
    int years = year_count - stored_year;
    if (years > 1) return "REVIVE";
    int gap;
    if (years == 1) {
        int length = is_leap(stored_year + 1900) ? 366 : 365;
        // Counts days across the year's end: stored 125.360 and day 2 give 2+365-360 = 7, so
        // nullptr.
        gap = day_of_year + length - stored_day;
        return gap <= 7 ? nullptr : "REVIVE";
    }
    gap = day_of_year - stored_day;
    if (gap <= 0) return "AGAIN";
    return gap <= 7 ? nullptr : "REVIVE";
}

const char* sorvik_start_kind() {
    profile_document record;
    if (!sorvik_read_settings(record)) return nullptr;
    // The host's usage record (section COUNT), not the engine's own RECORD.
    auto latest = profile_get(record, "COUNT", "LATESTDATE");
    // An absent key counts as a first run.
    std::string date = latest ? latest->substr(0, 63) : "";
    std::tm now = sorvik_local_time();
    return sorvik_start_kind_of(date.c_str(), now.tm_year, now.tm_yday);
}
