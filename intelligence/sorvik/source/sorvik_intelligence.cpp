#include "sorvik_intelligence.h"

#include <cstring>

#include "nivoapi_file.h"
#include "nivoapi_gicp.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "sorvik_external.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

int sorvik_intelligence_answer(const std::string& typed) {
    gicp_status_text("A string has been entered. %s", typed.c_str());
    if (!sorvik_send_talk_break()) return 0;
    if (sorvik.chat_mode == 2) return sorvik_external_start(typed, "NOTICE", "TALK", "", 2) ? 1 : 0;

    char path[260];
    if (!string_format_fit(path, sizeof path, "%s\\%s", sorvik.folder, "intelligence.txt")) return 0;
    char* list = file_load_text(path, 0);
    if (!list) return 0;
    std::string answer;
    bool found = sorvik_intelligence_lookup(list, typed, answer);
    NIVO_FREE(SORVIK_UNIT, list);
    if (!found) return 0;
    std::string line = "\\m[talk]" + answer;
    sorvik_send_talk(line.c_str(), "NOTICE", "TALK", "", 2);
    return 1;
}
