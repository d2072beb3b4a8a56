#include "sorvik_intelligence.h"

#include <cstring>
#include <fstream>
#include <sstream>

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

void sorvik_word_list_check() {
    char path[260];
    if (!string_format_fit(path, sizeof path, "%s\\%s", sorvik.folder, "intelligence.txt")) return;
    std::ifstream in(path, std::ios::binary);
    if (!in) return;  // no word list: nothing to answer from, nothing broken
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (!sorvik_word_list_is_text(bytes.str()))
        error_report(1, SORVIK_UNIT, __FILE__, __LINE__, error_kind_format,
                     "%s: the word list is not text (UTF-8 without NUL bytes); typed words are not answered from it",
                     path);
}
