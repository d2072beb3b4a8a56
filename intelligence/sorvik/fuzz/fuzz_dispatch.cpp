// The engine's GICP dispatch as the host reaches it: any bytes as a few
// messages in a row, each through sorvik_gicp_dispatch with the in-memory
// platform (tests/portable/memory_platform.h) and a small character whose
// script files, word list, document and usage record make NOTICE, TALK and
// FUNCTION requests reach the line picker, the macros and the word list.
//
// The input is split at lines "----" into at most eight messages.  A message
// that starts with "<?" is sent as it is (a whole envelope); any other is a
// witchcraft line followed by the incantation, put into an envelope from the
// mascot to the character.  The engine's modes, the clock and the host's
// answer to TALK BREAK follow from the input's size.
//
// Checked: every reply is a RETURN envelope with a known result and the
// length the host contract names; every request the engine sends is one of
// the three it may send, with a bounded line; no buffer is left behind.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_text.h"
#include "memory_platform.h"
#include "nivoapi_memory.h"
#include "nivoapi_xml.h"
#include "sorvik_engine.h"
#include "sorvik_script.h"

namespace {

constexpr std::size_t most_messages = 8;

void character() {
    auto& files = platform.files;
    files["scripts/script000.xml"] = memory_script("CLICK", {{"FACE,IMPULSE", "$replace{character}の顔 $select{a|b|c}"},
                                                             {"FACE,FREQUENT", "また $replace{hour}:$replace{minute}"},
                                                             {"HEAD,HABITUAL", "R&amp;D &lt;$replace{label}&gt;"},
                                                             {"NORMAL", "$select{$replace{season}|$replace{period}}"}});
    files["scripts/script001.xml"] =
        memory_script("MESSAGE", {{"NORMAL", "$replace{sender}: $replace{message} [$replace{key1}]"},
                                  {"Tester,TSUN", "$replace{message}$replace{message}$select{x|$replace{sender}}"}});
    files["scripts/script002.xml"] =
        memory_script("START", {{"FIRSTRUN", "first"}, {"AGAIN", "again"}, {"REVIVE", "revive"}, {"NORMAL", "hello"}});
    files["scripts/script003.xml"] = memory_script(
        "BACKSEAT", {{"SHORT", "short"}, {"MIDDLE", "middle $replace{week}"}, {"LONG", "long $replace{year}"}});
    files["scripts/script004.xml"] = memory_script(
        "HEALTHCARE", {{"SUGGEST", "$replace{pass} hours"}, {"CAUTION,DERE", "rest"}, {"DANGER", "$replace{PASS}!"}});
    files["scripts/script005.xml"] = memory_script("RESOURCE", {{"CPU", "cpu"}, {"MEMORY,NIGHT", "memory"}});
    files["scripts/script006.xml"] = memory_script("STROKE", {{"HEAD", "head"}, {"NORMAL", "stroke"}});
    files["scripts/script007.xml"] = memory_script("TWEET", {{"NORMAL,SPRING", "$replace{month}/$replace{day}"}});
    files["scripts/script008.xml"] = memory_script("EXIT", {{"NORMAL", "bye"}});
    files["scripts/script009.xml"] = memory_script("NOTSUPPORTED", {{"", "?"}, {"NORMAL", "what?"}});
    files["intelligence.txt"] =
        "\xEF\xBB\xBF"
        "おは おはようございます\r\n$ comment\r\n#default はい\r\nR&D 研究\r\n";
    files["document.xml"] = "<root><information><name>コルヴェル</name></information></root>";
    files["config.ini"] = "[COUNT]\r\nLATESTDATE=126.3\r\n";
}

std::vector<std::string> messages_of(const std::string& text) {
    std::vector<std::string> messages;
    std::size_t from = 0;
    while (messages.size() < most_messages) {
        std::size_t mark = text.find("\n----\n", from);
        messages.push_back(text.substr(from, mark == std::string::npos ? std::string::npos : mark - from));
        if (mark == std::string::npos) break;
        from = mark + 6;
    }
    return messages;
}

std::string envelope_of(const std::string& message) {
    if (message.compare(0, 2, "<?") == 0) return message;
    std::size_t line = message.find('\n');
    std::string witchcraft = message.substr(0, line);
    std::string incantation = line == std::string::npos ? std::string() : message.substr(line + 1);
    return memory_request(witchcraft.c_str(), incantation);
}

void check_reply(const memory_reply& reply) {
    if (memory_witchcraft(reply.text) != "<class>RETURN</class><order>RETURN</order>") std::abort();
    std::string result = memory_element(reply.text, "result");
    if (result != "OK" && result != "BADREQUEST" && result != "ERROR" && result != "NOTSUPPORTED") std::abort();
    // The text's length plus two, or plus one for a function list.
    int over = reply.length - static_cast<int>(reply.text.size());
    if (over != 1 && over != 2) std::abort();
}

void check_sent(const std::string& request) {
    std::string witchcraft = memory_witchcraft(request);
    if (witchcraft == "<class>TALK</class><order>EXECUTION</order>") {
        std::string priority = memory_element(request, "priority");
        if (priority != "WIFE" && priority != "DAUGHTER" && priority != "ME") std::abort();
        // The word list's answers are short; a script line is bounded after its macros.
        std::string line = xml_text_unescape(memory_element(request, "script"));
        if (line.size() > sorvik_expanded_limit + 16) std::abort();
    } else if (witchcraft != "<class>TALK</class><order>BREAK</order>" &&
               witchcraft != "<class>SYSTEM</class><order>EXIT</order>") {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // 1 January 2026 plus up to a year, so that seasons, hours and start kinds vary.
    std::time_t now = 1767225600 + static_cast<std::time_t>((size * 7919u) % (366u * 86400u));
    memory_platform_reset(now);
    character();
    sorvik.tweet_mode = size % 3 == 2 ? 2 : 1;
    sorvik.chat_mode = (size / 3) % 2 ? 2 : 1;
    sorvik.personality = static_cast<int>(size % 5);
    platform.external_busy = size % 11 == 0;
    if (size % 7 == 0) platform.break_reply = "<result>OK</result>";  // no status: unreadable

    for (const std::string& message : messages_of(fuzz_text(data, size))) {
        std::size_t before = platform.requests.size();
        check_reply(memory_dispatch(envelope_of(message)));
        // At most a break and a line, or two lines (MESSAGE, START), or the exit.
        if (platform.requests.size() - before > 2) std::abort();
        platform.now += 60;
    }
    for (const std::string& request : platform.requests) check_sent(request);
    if (memory_live_count() != 0) std::abort();
    return 0;
}
