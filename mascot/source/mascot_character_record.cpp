// The usage record in the character folder's config.ini (section COUNT),
// written when the character stops being the one in use.  The engine reads
// LATESTDATE from it to choose its greeting.
#include <cstdio>
#include <ctime>

#include "mascot_character.h"
#include "nivoapi_string.h"

int character_record(int kind, const char* name) {
    char ini[260];
    if (!mascot || !string_format_fit(ini, sizeof ini, "%s\\%s\\%s\\config.ini", mascot->program_folder, "character", name)) {
        MASCOT_REPORT("The path is too deep");
        return 0;
    }
    char value[32];
    switch (kind) {
    case record_count:
        std::snprintf(value, sizeof value, "%d", static_cast<int>(GetPrivateProfileIntA("COUNT", "COUNT", 0, ini)) + 1);
        return WritePrivateProfileStringA("COUNT", "COUNT", value, ini) ? 1 : 0;
    case record_time:
        std::snprintf(value, sizeof value, "%d", static_cast<int>(GetPrivateProfileIntA("COUNT", "TIME", 0, ini)));
        return WritePrivateProfileStringA("COUNT", "TIME", value, ini) ? 1 : 0;
    case record_latest_date: {
        std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_s(&local, &now);
        std::snprintf(value, sizeof value, "%d.%d", local.tm_year, local.tm_yday);
        return WritePrivateProfileStringA("COUNT", "LATESTDATE", value, ini) ? 1 : 0;
    }
    default:
        return 0;
    }
}
