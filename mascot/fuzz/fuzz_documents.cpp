// document.xml of themes and characters: the <configuration> section a theme
// is read from, and every single element of <information> and
// <configuration> a character, theme or option list shows.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_text.h"
#include "mascot_document_text.h"
#include "nivoapi_memory.h"
#include "nivoapi_xml.h"

namespace {

// A section's content as document_get_section hands it over, or nothing.
std::string section_of(const std::string& text, const char* open, const char* close) {
    xml_range r;
    if (!xml_range_bind(&r, text.c_str()) || !xml_range_narrow(&r, open, close)) return std::string();
    return std::string(r.begin, static_cast<std::size_t>(xml_range_length(&r)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = fuzz_text(data, size);
    std::string configuration = section_of(text, "<configuration>", "</configuration>");
    std::string information = section_of(text, "<information>", "</information>");
    theme_document theme{};
    const char* missing = nullptr;
    if (theme_document_parse(configuration.c_str(), &theme, &missing)) {
        if (!(theme.scale >= 1.0) || *missing) std::abort();
    } else if (!missing || !*missing) {
        std::abort();  // a refused theme names what is missing
    }
    for (int kind = document_name; kind <= document_identity; ++kind) {
        const std::string& section = kind == document_identity ? configuration : information;
        for (std::size_t size : {std::size_t(1), std::size_t(8), std::size_t(256)}) {
            char buffer[256];
            int result = document_section_element(section.c_str(), kind, buffer, size);
            if (std::strlen(buffer) >= size) std::abort();
            if (result != document_element_read && std::strcmp(buffer, size > 1 ? "-" : "") != 0) std::abort();
        }
    }
    if (memory_live_count() != 0) std::abort();
    return 0;
}
