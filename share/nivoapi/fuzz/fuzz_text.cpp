// Fuzz targets of the utility library's text readers, one per FUZZ_TEXT:
// 1 the element search (nested same-name tags, colours, rectangles, numbered
//   runs) and the envelope text rule (unescape undoes escape),
// 2 profile files (config.ini and the usage records): parse, look up, set,
//   remove, write back,
// 3 UTF-8 reading one character at a time.
// Built with libFuzzer under clang, or with the kit's replay driver to run the
// committed corpus as a regression test.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "nivoapi_charset.h"
#include "nivoapi_profile.h"
#include "nivoapi_xml.h"

#if FUZZ_TEXT == 1
namespace {

// A name for the element search taken from the first bytes of the input:
// short, without "<" or ">", so that the rest of the input can nest it.
std::string tag_name(std::string_view& input) {
    std::string name;
    while (!input.empty() && name.size() < 6) {
        char c = input.front();
        input.remove_prefix(1);
        if (c == ' ') break;
        if (c != '<' && c != '>' && c != '\0') name += c;
    }
    return name.empty() ? "a" : name;
}

}  // namespace
#endif

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
#if FUZZ_TEXT == 1
    std::string name = tag_name(input);
    std::string text(input);  // zero-terminated copy; embedded zeros end it
    std::string open = "<" + name + ">", close = "</" + name + ">";
    xml_range whole;
    if (xml_range_bind(&whole, text.c_str())) {
        xml_range r = whole;
        if (xml_range_narrow(&r, open.c_str(), close.c_str())) {
            if (r.begin < whole.begin || r.end > whole.end || r.begin > r.end) std::abort();
            xml_range inner = r;
            xml_range_narrow(&inner, open.c_str(), close.c_str());
            char buffer[64];
            xml_range_copy(&r, buffer, sizeof buffer);
            xml_range_to_int(&r);
        }
        xml_color colour;
        xml_read_color(&whole, &colour, 1, 2, 3);
        xml_rect rect;
        xml_read_rect(&whole, &rect, 1, 2, 3, 4);
        xml_count_numbered(&whole, name.c_str());
    }
    // Text in envelopes: what one side escapes the other reads back unchanged,
    // and an escaped text holds no tag characters.
    std::string escaped = xml_text_escape(input);
    if (escaped.find('<') != std::string::npos || escaped.find('>') != std::string::npos) std::abort();
    if (xml_text_unescape(escaped) != input) std::abort();
    xml_text_unescape(input);
#elif FUZZ_TEXT == 2
    profile_document d = profile_parse(input);
    std::string section = "S", key = "K";
    if (d.lines.size() > 1 && !d.lines[0].empty()) section = d.lines[0].substr(0, 8);
    profile_get(d, section, key);
    profile_get_int(d, section, key, 7);
    bool usable = profile_text_usable(input);
    // Setting a plain value and reading it back gives the value, and the
    // written text reads back to the same document.
    profile_set(d, "NIVO", "VALUE", "12");
    if (profile_get_int(d, "NIVO", "VALUE", 0) != 12) std::abort();
    profile_set_int(d, "NIVO", "VALUE", -3);
    if (profile_get(d, "NIVO", "VALUE").value_or("") != "-3") std::abort();
    profile_remove(d, "NIVO", "VALUE");
    if (profile_get(d, "NIVO", "VALUE")) std::abort();
    std::string text = profile_text(d);
    if (profile_text(profile_parse(text)) != text) std::abort();
    (void)usable;
#elif FUZZ_TEXT == 3
    // Every byte is read: each step takes at least one byte and at most four,
    // and gives a code point in range.
    for (std::size_t at = 0; at < input.size();) {
        std::uint32_t c = 0;
        std::size_t n = charset_utf8_next(input.data() + at, input.size() - at, &c);
        if (n < 1 || n > 4 || at + n > input.size() || c > 0x10FFFF) std::abort();
        at += n;
    }
#endif
    return 0;
}
