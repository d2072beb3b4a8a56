// The usage record in the character folder's config.ini (section COUNT),
// written when the character stops being the one in use.  The engine reads
// LATESTDATE from it to choose its greeting.  Each change is written in one
// piece (nivoapi_profile.h), so a process killed meanwhile leaves the old record.
#include <cstdio>
#include <ctime>

#include <string>

#include "mascot_character.h"
#include "nivoapi_profile.h"
#include "mascot_data_folder.h"
#include "nivoapi_string.h"

int character_record(int kind, const char* name, const mascot_system* system) {
    char ini[260];
    // Kept in the data folder: the program folder may be read-only.
    std::string relative = std::string("character\\") + name + "\\config.ini";
    if (!system || !data_folder_path(system, relative.c_str(), ini, sizeof ini)) {
        MASCOT_REPORT("The path is too deep");
        return 0;
    }
    profile_document record;
    if (!profile_load(&record, ini)) {
        MASCOT_LOG("The usage record %s could not be read (error %lu)", ini, GetLastError());
        return 0;
    }
    switch (kind) {
    case record_count:
        profile_set_int(record, "COUNT", "COUNT", profile_get_int(record, "COUNT", "COUNT", 0) + 1);
        break;
    case record_time: profile_set_int(record, "COUNT", "TIME", profile_get_int(record, "COUNT", "TIME", 0)); break;
    case record_latest_date: {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_s(&local, &now);
        char value[32];
        std::snprintf(value, sizeof value, "%d.%d", local.tm_year, local.tm_yday);
        profile_set(record, "COUNT", "LATESTDATE", value);
        break;
    }
    default: return 0;
    }
    if (!profile_save(record, ini)) {
        MASCOT_LOG("The usage record %s could not be written (error %lu)", ini, GetLastError());
        return 0;
    }
    return 1;
}
