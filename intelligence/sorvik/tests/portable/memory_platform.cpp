/*
 * Runs the engine's portable core against memory instead of a character folder and a host. The
 * sorvik_read_file, sorvik_read_settings, sorvik_now, sorvik_local_time and sorvik_external_start
 * functions answer from the global platform record, and the host entries allocate through the
 * tracked allocator and record each request and status there. memory_platform_reset rebuilds that
 * record and the engine's, installs the host entries with gicp_setup and seeds the random numbers,
 * so a case calls it first. memory_dispatch then carries one envelope through
 * sorvik_gicp_dispatch, and the other helpers build envelopes and read parts back out.
 */
#include "memory_platform.h"

#include <cstdio>
#include <cstring>

#include "nivoapi_gicp.h"
#include "nivoapi_memory.h"
#include "nivoapi_random.h"
#include "nivoapi_xml.h"
#include "sorvik_engine.h"
#include "sorvik_gicp.h"
#include "sorvik_platform.h"

// The one record that the platform functions and host entries here read and write;
// memory_platform_reset replaces it whole.
memory_platform platform;

namespace {

// A size of zero or below answers nullptr without reaching memory_malloc, so the int is widened to
// 64 bits only when it is positive.
extern "C" void* host_allocate(int size, const char* unit, const char* file, int line) {
    return size > 0 ? memory_malloc(static_cast<std::uint64_t>(size), unit, file, line) : nullptr;
}

extern "C" int host_free(void* block, const char* unit, const char* file, int line) {
    memory_free(block, unit, file, line, 1);
    return 1;
}

// Allocates one byte more than the text and copies the terminator too, so "OK" takes 3 bytes.
char* host_copy(const std::string& text) {
    char* buffer = static_cast<char*>(host_allocate(static_cast<int>(text.size()) + 1, "host", __FILE__, __LINE__));
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

// Records the request and answers it: the break reply for TALK BREAK, OK for
// anything else.
extern "C" int host_communication(char** buffer, int* size) {
    std::string request = *buffer ? *buffer : "";
    platform.requests.push_back(request);
    // Only an exact TALK BREAK witchcraft gets platform.break_reply; every other request, TALK
    // EXECUTION included, is answered OK.
    std::string result = memory_witchcraft(request) == "<class>TALK</class><order>BREAK</order>"
                             ? platform.break_reply
                             : "<result>OK</result>";
    // The engine's buffer is released before *buffer is pointed at the newly allocated reply.
    host_free(*buffer, "host", __FILE__, __LINE__);
    int n = gicp_format(nullptr, 0, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN, result.c_str());
    std::string reply(static_cast<std::size_t>(n), '\0');
    gicp_format(reply.data(), n, GICP_PLACE_SOMEONE, GICP_PLACE_SOMEONE, GICP_WITCHCRAFT_RETURN, result.c_str());
    // The first gicp_format call, with no buffer, only measures; this trim at the first NUL leaves
    // just the formatted text in the string.
    reply.resize(std::strlen(reply.c_str()));
    *buffer = host_copy(reply);
    *size = static_cast<int>(reply.size()) + 1;
    return 1;
}

extern "C" int host_status(const char* text) {
    platform.statuses.push_back(text ? text : "");
    return 1;
}

std::string range_text(const xml_range& range) {
    return std::string(range.begin, static_cast<std::size_t>(xml_range_length(&range)));
}

}  // namespace

// The platform the engine's core is built against.

bool sorvik_read_file(const char* name, std::string& text) {
    auto file = platform.files.find(name);
    if (file == platform.files.end()) return false;
    text = file->second;
    // Drops a leading UTF-8 byte order mark, so EF BB BF followed by "abc" reads as "abc"; the
    // size check makes sure three bytes exist before comparing.
    if (text.size() > 2 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    return true;
}

bool sorvik_read_settings(profile_document& settings) {
    auto file = platform.files.find("config.ini");
    // A missing config.ini parses as empty settings, and the call still reports success.
    settings = profile_parse(file == platform.files.end() ? std::string() : file->second);
    return true;
}

std::time_t sorvik_now() { return platform.now; }

std::tm sorvik_local_time() {
    // The struct is copied out of gmtime's shared buffer at once, before another call can
    // overwrite it.
    std::tm local = *std::gmtime(&platform.now);
    return local;
}

bool sorvik_external_start(const std::string& prompt_utf8, const char* information, const char* parameter,
                           const char* extra, int priority) {
    // While external_busy is set the start is refused and nothing is recorded; extra is never
    // kept.
    if (platform.external_busy) return false;
    platform.external_starts.push_back({prompt_utf8, information, parameter, priority});
    return true;
}

void memory_platform_reset(std::time_t now) {
    platform = memory_platform{};
    platform.now = now;
    sorvik = sorvik_system{};
    sorvik.tweet_mode = 1;
    sorvik.chat_mode = 1;
    sorvik.personality = 2;
    for (int i = 0; i < sorvik_event_count; ++i)
        std::snprintf(sorvik.event_texts[i], sizeof sorvik.event_texts[i], "Say %s.", sorvik_event_keys[i]);
    gicp_setup(host_allocate, host_free, host_communication, host_status);
    // Seeding from now makes the same starting time give the same random choices.
    random_seed(static_cast<std::uint32_t>(now));
}

memory_reply memory_dispatch(const std::string& envelope) {
    char* buffer = host_copy(envelope);
    int length = static_cast<int>(envelope.size()) + 1;
    sorvik_gicp_dispatch(&buffer, &length);
    // The engine may replace buffer and length; a null buffer becomes an empty reply text, and
    // whichever buffer came back is released.
    memory_reply reply{buffer ? buffer : "", length};
    if (buffer) host_free(buffer, "host", __FILE__, __LINE__);
    return reply;
}

std::string memory_request(const char* witchcraft, const std::string& incantation) {
    int n = gicp_format(nullptr, 0, GICP_PLACE_MASCOT, GICP_PLACE_CHARACTER, witchcraft, incantation.c_str());
    // At least one byte is kept, so a measure of zero or below skips formatting and the strlen
    // trim yields an empty string.
    std::string text(static_cast<std::size_t>(n > 0 ? n : 1), '\0');
    if (n > 0) gicp_format(text.data(), n, GICP_PLACE_MASCOT, GICP_PLACE_CHARACTER, witchcraft, incantation.c_str());
    text.resize(std::strlen(text.c_str()));
    return text;
}

std::string memory_notice(const char* parameter, const std::string& data, const std::string& userdata,
                          const char* information) {
    // The fields are spliced in as given, without escaping, so a test can pass markup as data or
    // userdata.
    return memory_request("<class>NOTICE</class><order>EXECUTION</order>",
                          "<event><information>" + std::string(information) + "</information><parameter>" + parameter +
                              "</parameter></event><data>" + data + "</data><userdata>" + userdata + "</userdata>");
}

std::string memory_script(const char* parameter, const std::vector<std::pair<std::string, std::string>>& items) {
    std::string text =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<sorvik>\r\n<event><information>NOTICE"
        "</information><parameter>" +
        std::string(parameter) + "</parameter></event>\r\n<items>\r\n";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += "<item no=\"" + std::to_string(i + 1) + "\"><attribute>" + items[i].first + "</attribute><script>" +
                items[i].second + "</script></item>\r\n";
    return text + "</items>\r\n</sorvik>\r\n";
}

std::string memory_witchcraft(const std::string& envelope) {
    xml_range range;
    if (!xml_range_bind(&range, envelope.c_str()) || !xml_range_narrow(&range, "<witchcraft>", "</witchcraft>"))
        return {};
    return range_text(range);
}

std::string memory_element(const std::string& envelope, const char* name) {
    xml_range range;
    std::string open = std::string("<") + name + ">", close = std::string("</") + name + ">";
    // The search is confined to the incantation first, so a same-named element elsewhere in the
    // envelope is never returned.
    if (!xml_range_bind(&range, envelope.c_str()) || !xml_range_narrow(&range, "<incantation>", "</incantation>") ||
        !xml_range_narrow(&range, open.c_str(), close.c_str()))
        return {};
    return range_text(range);
}
