// The element search on GICP envelopes: every reader's narrowing of a request
// or reply, the result read back, the XML value readers, and a reply built
// around the input's text (escaped as all text inside envelopes) that reads
// back to the same text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_text.h"
#include "nivoapi_gicp.h"
#include "nivoapi_memory.h"
#include "nivoapi_xml.h"

namespace {

extern "C" void* fuzz_malloc(int size, const char* unit, const char* file, int line) {
    return memory_malloc(static_cast<std::uint64_t>(static_cast<std::int64_t>(size)), unit, file, line);
}
extern "C" int fuzz_free(void* block, const char* unit, const char* file, int line) {
    memory_free(block, unit, file, line, 1);
    return 1;
}
extern "C" int fuzz_communicate(char**, int*) { return 0; }
extern "C" int fuzz_status(const char*) { return 1; }

void read_element(const xml_range& outer, const char* open, const char* close) {
    xml_range r = outer;
    if (!xml_range_narrow(&r, open, close)) return;
    if (r.begin < outer.begin || r.end > outer.end || r.begin > r.end) std::abort();
    char small[16];
    xml_range_copy(&r, small, sizeof small);
    xml_range_copy(&r, nullptr, 0);
    xml_range_to_int(&r);
    xml_range_equals(&r, "OK");
    if (char* copy = xml_range_dup(&r)) NIVO_FREE(NIVOAPI_UNIT, copy);
    xml_color color;
    xml_read_color(&r, &color, 1, 2, 3);
    xml_rect rect;
    xml_read_rect(&r, &rect, 1, 2, 3, 4);
    xml_count_numbered(&r, "item no");
}

// The reply of a plug-in that says the text: built, read back, unescaped.
void reply_round_trip(const std::string& text) {
    std::string incantation = "<result>OK</result><script>" + xml_text_escape(text) + "</script>";
    int size = 0;
    char* reply = gicp_build_reply(incantation.c_str(), &size, NIVOAPI_UNIT, __FILE__, __LINE__);
    if (!reply) return;
    if (gicp_reply_status(reply) != gicp_ok) std::abort();
    xml_range r;
    if (!xml_range_bind(&r, reply) || !xml_range_narrow(&r, "<incantation>", "</incantation>") ||
        !xml_range_narrow(&r, "<script>", "</script>")) {
        if (!text.empty()) std::abort();  // only an empty script reads as missing
    } else if (xml_text_unescape(std::string_view(r.begin, static_cast<std::size_t>(xml_range_length(&r)))) != text) {
        std::abort();
    }
    gicp_free(reply, NIVOAPI_UNIT, __FILE__, __LINE__);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool set_up = (gicp_setup(fuzz_malloc, fuzz_free, fuzz_communicate, fuzz_status), true);
    (void)set_up;
    std::string text = fuzz_text(data, size);
    gicp_reply_status(text.c_str());
    xml_range whole;
    if (xml_range_bind(&whole, text.c_str())) {
        static const char* const elements[][2] = {
            {"<master>", "</master>"},
            {"<follower>", "</follower>"},
            {"<witchcraft>", "</witchcraft>"},
            {"<incantation>", "</incantation>"},
            {"<place>", "</place>"},
            {"<name>", "</name>"},
            {"<result>", "</result>"},
            {"<items>", "</items>"},
            {"<item no=\"1\">", "</item>"},
            {"<color>", "</color>"},
            {"<rect>", "</rect>"},
            {"<userdata>", "</userdata>"},
        };
        for (const auto& e : elements) read_element(whole, e[0], e[1]);
        // Nested narrowing as the dispatchers read a follower's place and an option's name.
        xml_range follower = whole;
        if (xml_range_narrow(&follower, "<follower>", "</follower>")) {
            read_element(follower, "<place>", "</place>");
            read_element(follower, "<detail>", "</detail>");
        }
        xml_range incantation = whole;
        if (xml_range_narrow(&incantation, "<incantation>", "</incantation>")) {
            read_element(incantation, "<function>", "</function>");
            read_element(incantation, "<data>", "</data>");
            read_element(incantation, "<event>", "</event>");
        }
    }
    if (text.size() <= 4096) reply_round_trip(text);
    if (memory_live_count() != 0) std::abort();  // every block handed out came back
    return 0;
}
