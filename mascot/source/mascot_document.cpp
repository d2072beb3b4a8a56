/*
 * Reads single text elements of a document's <information> or <configuration> section. The section
 * is cut out of the file as a fresh copy, the element is copied from it into the caller's buffer,
 * and the copy is freed. Each public reader only checks which element kinds its section may hold
 * before handing over to the shared reader.
 */
#include "mascot_document.h"

#include <cstring>

#include "mascot_system.h"
#include "nivoapi_file.h"
#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"

namespace {

// Returns 1 only when the element was read. A missing element and one too long for the buffer both
// give 0, and the buffer then keeps the "-" written first.
int read_element(int kind, char* buffer, std::size_t size, const char* path, const char* open, const char* close) {
    if (!buffer || size == 0 || !path) {
        MASCOT_REPORT("%s", "");
        return 0;
    }
    string_format(buffer, size, "%s", "-");
    char* section = document_get_section(path, open, close, 0);
    if (!section) {
        MASCOT_REPORT("ドキュメント[%s]が存在しなかったか、不備があって読込みに失敗しました。", path);
        return 0;
    }
    int result = document_section_element(section, kind, buffer, size);
    if (result == document_element_missing)
        MASCOT_REPORT("ドキュメント[%s]に、指定されたタグ[%s]が存在しなかったか、不備があって読込みに失敗しました。",
                      path, document_element_tag(kind));
    if (result != document_element_read) result = 0;
    NIVO_FREE(MASCOT_UNIT, section);
    return result;
}

}  // namespace

char* document_get_section(const char* path, const char* open_tag, const char* close_tag, int convert) {
    char* text = file_load_text(path, convert);
    if (!text) {
        MASCOT_REPORT("The file [%s] was not able to be opened.", path ? path : "");
        return nullptr;
    }
    xml_range r;
    char* copy = nullptr;
    if (xml_range_bind(&r, text) && xml_range_narrow(&r, open_tag, close_tag)) copy = xml_range_dup(&r);
    else MASCOT_REPORT("%s", "");
    NIVO_FREE(MASCOT_UNIT, text);
    return copy;
}

int document_get_information(int kind, char* buffer, std::size_t size, const char* path) {
    // Only name, version, craftsman and comment belong to <information>; any other kind gives 0
    // without touching the buffer.
    if (kind < document_name || kind > document_comment) return 0;
    return read_element(kind, buffer, size, path, "<information>", "</information>");
}

int document_get_configuration(int kind, char* buffer, std::size_t size, const char* path) {
    if (kind != document_identity) return 0;
    return read_element(kind, buffer, size, path, "<configuration>", "</configuration>");
}
