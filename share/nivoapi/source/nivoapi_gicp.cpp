/*
 * Builds, sends and reads GICP envelopes through four host entry points stored by gicp_setup. The
 * gicp_results table is the single source for every mapping between status numbers and result
 * texts. A send measures the envelope with gicp_format and fills a zeroed buffer from the host's
 * allocator. It then passes the buffer to the communication entry, which may leave a reply in its
 * place, reads the status from the reply's incantation result and releases whatever buffer
 * remains. Each call that needs an entry reports and gives up when gicp_setup has not stored it.
 */
#include "nivoapi_gicp.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "nivoapi_xml.h"

// Four %s slots, filled in order with master, follower, witchcraft and incantation. Each value is
// inserted as given, without escaping.
const char* const gicp_envelope_template =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<gicp version=\"1.0\">\r\n<master>%s</master>\r\n"
    "<follower>%s</follower>\r\n<witchcraft>%s</witchcraft>\r\n<incantation>%s</incantation>\r\n</gicp>";

namespace {

// All null until gicp_setup runs.
struct gicp_entries {
    gicp_malloc_entry malloc_entry = nullptr;
    gicp_free_entry free_entry = nullptr;
    gicp_communication_entry communication_entry = nullptr;
    gicp_status_entry status_entry = nullptr;
} entries;

// Every result and its text, the one table that writers and readers share.
// coded: the result has a status code that gicp_send reads back.
struct gicp_result {
    gicp_status status;
    const char* text;
    bool coded;
};

// Only the first four rows are coded. The rest give a text for gicp_result_text but never map back
// to their own status.
constexpr gicp_result gicp_results[] = {
    {gicp_ok, "OK", true},
    {gicp_bad_request, "BADREQUEST", true},
    {gicp_error, "ERROR", true},
    {gicp_not_supported, "NOTSUPPORTED", true},
    {gicp_conflict, "CONFLICT", false},
    {gicp_not_exist, "NOTEXIST", false},
    {gicp_standby, "STANDBY", false},
};

// Linear search. An unknown status gives null, which both text functions turn into "ERROR".
const gicp_result* gicp_result_of(int status) {
    for (const gicp_result& r : gicp_results)
        if (r.status == status) return &r;
    return nullptr;
}

}  // namespace

const char* gicp_result_text(int status) {
    const gicp_result* r = gicp_result_of(status);
    return r ? r->text : "ERROR";
}

const char* gicp_result_text_coded(int status) {
    const gicp_result* r = gicp_result_of(status);
    return r && r->coded ? r->text : "ERROR";
}

// The text need not be terminated, because it is compared by length. Example: "OK" with length 2
// gives 200, while "OKAY" or "CONFLICT" gives 500.
int gicp_result_status(const char* text, int length) {
    if (!text || length <= 0) return gicp_error;
    for (const gicp_result& r : gicp_results)
        if (r.coded && std::strlen(r.text) == static_cast<std::size_t>(length) &&
            std::memcmp(r.text, text, static_cast<std::size_t>(length)) == 0)
            return r.status;
    return gicp_error;
}

void gicp_setup(gicp_malloc_entry malloc_entry, gicp_free_entry free_entry,
                gicp_communication_entry communication_entry, gicp_status_entry status_entry) {
    // A missing entry is reported but still stored, so later callers report again instead of
    // calling through null.
    if (!malloc_entry || !free_entry || !communication_entry || !status_entry)
        NIVO_REPORT(NIVOAPI_UNIT, "gicp_setup: an entry is missing");
    entries = {malloc_entry, free_entry, communication_entry, status_entry};
}

char* gicp_malloc(int size, const char* unit, const char* file, int line) {
    if (!entries.malloc_entry) {
        NIVO_REPORT(NIVOAPI_UNIT, "gicp_malloc: no allocation entry");
        return nullptr;
    }
    return static_cast<char*>(entries.malloc_entry(size, unit, file, line));
}

void gicp_free(void* buffer, const char* unit, const char* file, int line) {
    if (!entries.free_entry) {
        NIVO_REPORT(NIVOAPI_UNIT, "gicp_free: no release entry");
        return;
    }
    entries.free_entry(buffer, unit, file, line);
}

int gicp_communicate(char** buffer, int* size) {
    if (!entries.communication_entry) {
        NIVO_REPORT(NIVOAPI_UNIT, "gicp_communicate: no communication entry");
        return 0;
    }
    return entries.communication_entry(buffer, size);
}

int gicp_format(char* buffer, int size, const char* master, const char* follower, const char* witchcraft,
                const char* incantation) {
    if (!master || !follower || !witchcraft || !incantation) return 0;
    // A null buffer turns the call into a measuring one.
    if (!buffer) size = 0;
    if (size < 0) return 0;
    return string_format(buffer, static_cast<std::size_t>(size), gicp_envelope_template, master, follower, witchcraft,
                         incantation);
}

int gicp_reply_status(const char* reply) {
    xml_range range;
    // The result is looked for only inside the incantation. A reply missing either tag reads as
    // 500.
    if (!xml_range_bind(&range, reply) || !xml_range_narrow(&range, "<incantation>", "</incantation>") ||
        !xml_range_narrow(&range, "<result>", "</result>"))
        return gicp_error;
    return gicp_result_status(range.begin, xml_range_length(&range));
}

int gicp_send(const char* master, const char* follower, const char* witchcraft, const char* incantation) {
    int length = gicp_format(nullptr, 0, master, follower, witchcraft, incantation);
    if (length <= 0) return gicp_error;
    int size = length + 1;  // length plus two bytes, counting the text without its zero
    char* buffer = gicp_malloc(size, NIVOAPI_UNIT, __FILE__, __LINE__);
    if (!buffer) return gicp_error;
    // The buffer is zeroed, then filled by the second gicp_format call with the measured size.
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    gicp_format(buffer, size, master, follower, witchcraft, incantation);

    // The entry may release the request and leave its reply in buffer and size. Its return value
    // is not used; only the buffer left behind is read.
    gicp_communicate(&buffer, &size);
    // A null buffer after the call reads as 500, and nothing is released.
    int status = buffer ? gicp_reply_status(buffer) : gicp_error;
    if (buffer) gicp_free(buffer, NIVOAPI_UNIT, __FILE__, __LINE__);
    return status;
}

int gicp_status_text(const char* format, ...) {
    if (!entries.status_entry) {
        NIVO_REPORT(NIVOAPI_UNIT, "gicp_status_text: no status entry");
        return 0;
    }
    va_list values, measure;
    va_start(values, format);
    // A copy is needed because the measuring vsnprintf consumes its va_list. The original is then
    // used for the writing pass.
    va_copy(measure, values);
    // A null format or a formatting failure leaves needed negative, and the result stays 0.
    int needed = format ? std::vsnprintf(nullptr, 0, format, measure) : -1;
    va_end(measure);
    int result = 0;
    if (needed >= 0) {
        auto* text = static_cast<char*>(NIVO_MALLOC(NIVOAPI_UNIT, static_cast<unsigned>(needed) + 1));
        if (text) {
            std::vsnprintf(text, static_cast<std::size_t>(needed) + 1, format, values);
            // The text is released as soon as the entry returns.
            result = entries.status_entry(text);
            NIVO_FREE(NIVOAPI_UNIT, text);
        }
    }
    va_end(values);
    return result;
}

char* gicp_build_reply(const char* incantation, int* size, const char* unit, const char* file, int line) {
    // The reply buffer is exactly the size gicp_format measured, and that same number is handed
    // back through size.
    int needed = gicp_format(nullptr, 0, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN, incantation);
    if (needed <= 0) return nullptr;
    char* reply = gicp_malloc(needed, unit, file, line);
    if (!reply) return nullptr;
    gicp_format(reply, needed, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN, incantation);
    if (size) *size = needed;
    return reply;
}
