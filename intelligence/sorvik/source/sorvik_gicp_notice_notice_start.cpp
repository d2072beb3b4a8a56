// START: the start kind (FIRSTRUN, AGAIN, REVIVE) as an attribute of weight
// 3.0 for a first line, then a plain start line; the reply is the second's.
#include "nivoapi_xml.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

int sorvik_notice_start(const xml_range&) {
    std::string prompt = sorvik_event_text_utf8(sorvik_event_start);
    if (sorvik.tweet_mode == 2) return sorvik_answer_event({"START", 2, 2, {}, nullptr, prompt});
    if (const char* kind = sorvik_start_kind())
        sorvik_answer_event({"START", 2, 2, {{kind, 3.0}}, nullptr, prompt});
    return sorvik_answer_event({"START", 2, 2, {}, nullptr, prompt});
}
