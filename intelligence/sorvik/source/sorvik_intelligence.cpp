/*
 * Answers a typed line: the current line is broken off first, then in external chat mode the text
 * goes to the worker, and otherwise the word list's answer is sent as a NOTICE TALK line.
 */
#include "sorvik_intelligence.h"

#include "nivoapi_gicp.h"
#include "sorvik_engine.h"
#include "sorvik_gicp.h"
#include "sorvik_platform.h"

int sorvik_intelligence_answer(const std::string& typed) {
    gicp_status_text("A string has been entered. %s", typed.c_str());
    if (!sorvik_send_talk_break()) return 0;
    if (sorvik.chat_mode == 2) return sorvik_external_start(typed, "NOTICE", "TALK", "", 2) ? 1 : 0;

    std::string list, answer;
    if (!sorvik_read_file("intelligence.txt", list)) return 0;
    if (!sorvik_intelligence_lookup(list.c_str(), typed, answer)) return 0;
    std::string line = "\\m[talk]" + answer;
    sorvik_send_talk(line.c_str(), "NOTICE", "TALK", "", 2);
    return 1;
}
