// The engine's GICP dispatch natively, on the in-memory platform: real
// messages through sorvik_gicp_dispatch, the replies and the requests the
// engine sends back checked as the host would read them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "memory_platform.h"
#include "nivoapi_memory.h"
#include "sorvik_engine.h"

namespace {

// Saturday 14 March 2026, 05:30 UTC (day 72 of the year).
const std::time_t saturday_dawn = 1773466200;

// The witchcraft of every line the engine asks the host to say; each test compares the sent
// requests' witchcraft against it.
const char* const talk_execution = "<class>TALK</class><order>EXECUTION</order>";
// The witchcraft the engine sends first when text is typed, in every case of
// TypedTextInEachChatMode.
const char* const talk_break = "<class>TALK</class><order>BREAK</order>";

// The reply's result; checks that it is a RETURN envelope whose length is the
// text's plus two (plus one for a function list).
std::string result_of(const memory_reply& reply, int over = 2) {
    // The reported length must exceed the text by over: 2 by default, and 1 for the GETFUNCTION
    // list that FunctionListsAndRefusals checks.
    EXPECT_EQ(memory_witchcraft(reply.text), "<class>RETURN</class><order>RETURN</order>") << reply.text;
    EXPECT_EQ(reply.length, static_cast<int>(reply.text.size()) + over) << reply.text;
    return memory_element(reply.text, "result");
}

// Collects the witchcraft of each request the engine sent, in order, so a case can compare the
// whole sequence, such as {talk_break, talk_execution}, at once.
std::vector<std::string> sent_witchcraft() {
    std::vector<std::string> out;
    for (const auto& request : platform.requests) out.push_back(memory_witchcraft(request));
    return out;
}

// Each test starts from a platform reset to saturday_dawn, and TearDown fails it if any GICP
// buffer was leaked or released twice.
class PortableDispatch : public ::testing::Test {
protected:
    void SetUp() override { memory_platform_reset(saturday_dawn); }
    void TearDown() override { EXPECT_EQ(memory_live_count(), 0u) << "every GICP buffer released exactly once"; }
};

}  // namespace

// The clock moves before each click: 05:30:00 gives the IMPULSE line, 100 s later gives the
// FREQUENT line with 5:31, and after HEAD the FACE streak starts over with IMPULSE again.
TEST_F(PortableDispatch, ClickLinesFollowTheStreakAndTheCharactersFiles) {
    platform.files["scripts/script000.xml"] =
        memory_script("CLICK", {{"FACE,IMPULSE", "$replace{character}: R&amp;D"},
                                {"FACE,FREQUENT", "again at $replace{hour}:$replace{minute}"},
                                {"HEAD", "head"}});
    // The name in document.xml is what $replace{character} becomes in the first and last clicks.
    platform.files["document.xml"] = "<root><information><name>コルヴェル</name></information></root>";
    struct {
        std::time_t after;  // seconds after the previous click
        const char* label;
        const char* script;  // as it travels, escaped
    } clicks[] = {
        {0, "FACE", "コルヴェル: R&amp;D"},
        {100, "FACE", "again at 5:31"},
        {10, "HEAD", "head"},
        {10, "FACE", "コルヴェル: R&amp;D"},  // another label broke the streak
    };
    for (const auto& click : clicks) {
        platform.now += click.after;
        // Cleared so that each click's single TALK is checked on its own.
        platform.requests.clear();
        memory_reply reply = memory_dispatch(
            memory_notice("CLICK", std::string("<label>") + click.label + "</label><status>LEFT</status>"));
        EXPECT_EQ(result_of(reply), "OK") << click.label;
        ASSERT_EQ(platform.requests.size(), 1u) << click.label;
        const std::string& talk = platform.requests[0];
        EXPECT_EQ(memory_witchcraft(talk), talk_execution);
        EXPECT_EQ(memory_element(talk, "script"), click.script);
        EXPECT_EQ(memory_element(talk, "priority"), "WIFE");
        EXPECT_EQ(memory_element(talk, "userdata"),
                  "<event><information>NOTICE</information><parameter>CLICK</parameter></event>");
    }
}

// A message's sender and text are words put into a line as text: a macro
// written in them stays as written, and "&" survives both envelopes.
TEST_F(PortableDispatch, MessageWordsAreTextNeverMacros) {
    platform.files["scripts/script000.xml"] =
        memory_script("MESSAGE", {{"Tester", "$replace{sender} says $replace{message} $replace{key1}"}});
    // The userdata's key1 word is itself a macro; the expected script shows it inserted as
    // written, not expanded.
    std::string userdata = "<replace><item no=\"1\"><key>key1</key><word>$select{a|b}</word></item></replace>";
    memory_reply reply = memory_dispatch(
        memory_notice("MESSAGE", "<sender>Tester</sender><message>R&amp;D $replace{sender}</message>", userdata));
    EXPECT_EQ(result_of(reply), "OK");
    ASSERT_EQ(platform.requests.size(), 1u) << "one line, with the words";
    // The message text keeps its escaped ampersand and its literal $replace{sender}, so inserted
    // words are never read again as macros.
    EXPECT_EQ(memory_element(platform.requests[0], "script"), "Tester says R&amp;D $replace{sender} $select{a|b}");
    EXPECT_EQ(memory_element(platform.requests[0], "priority"), "DAUGHTER");

    // An empty sender is refused with BADREQUEST, and nothing is sent to the host.
    platform.requests.clear();
    EXPECT_EQ(result_of(memory_dispatch(memory_notice("MESSAGE", "<sender></sender><message>hi</message>"))),
              "BADREQUEST");
    EXPECT_TRUE(platform.requests.empty());
}

// Mode 1 answers from intelligence.txt after TALK BREAK; a break reply without a status ends in
// ERROR with no TALK; mode 2 starts the generator unless it is busy, which gives ERROR.
TEST_F(PortableDispatch, TypedTextInEachChatMode) {
    struct {
        int chat_mode;
        bool busy;              // the generator still runs
        bool unreadable_break;  // the host's answer to TALK BREAK has no status
        const char* result;
        std::vector<std::string> sent;
        const char* line;  // the TALK's script, "" for none
        bool generator;    // the generator was started with the typed text
    } cases[] = {
        {1, false, false, "OK", {talk_break, talk_execution}, "\\m[talk]研究開発", false},
        {1, false, true, "ERROR", {talk_break}, "", false},
        {2, false, false, "OK", {talk_break}, "", true},
        {2, true, false, "ERROR", {talk_break}, "", false},
    };
    for (const auto& c : cases) {
        // Reset for each case, since SetUp runs once per test and the previous case's requests,
        // starts and statuses would otherwise remain.
        memory_platform_reset(saturday_dawn);
        // A UTF-8 file led by a byte order mark, one key and its answer per line; the typed
        // "R&amp;D", once unescaped, matches the "R&D" key.
        platform.files["intelligence.txt"] =
            "\xEF\xBB\xBF"
            "おは おはようございます\r\nR&D 研究開発\r\n";
        sorvik.chat_mode = static_cast<std::int16_t>(c.chat_mode);
        platform.external_busy = c.busy;
        // This reply has a result but no status, which is the unreadable break of the second case.
        if (c.unreadable_break) platform.break_reply = "<result>OK</result>";
        memory_reply reply = memory_dispatch(memory_request("<class>FUNCTION</class><order>EXECUTION</order>",
                                                            "<order>TALK</order><param>R&amp;D</param>"));
        SCOPED_TRACE(testing::Message() << "chat mode " << c.chat_mode << (c.busy ? " busy" : "")
                                        << (c.unreadable_break ? " unreadable break" : ""));
        EXPECT_EQ(result_of(reply), c.result);
        EXPECT_EQ(sent_witchcraft(), c.sent);
        // The second request's script is the answer line; with fewer than two requests the
        // expected value is "".
        EXPECT_EQ(platform.requests.size() > 1 ? memory_element(platform.requests[1], "script") : "", c.line);
        ASSERT_EQ(platform.external_starts.size(), c.generator ? 1u : 0u);
        if (c.generator) {
            EXPECT_EQ(platform.external_starts[0].prompt, "R&D") << "the typed words, not their envelope form";
            EXPECT_EQ(platform.external_starts[0].parameter, "TALK");
        }
        // The status line is set in every case, including those that end in ERROR.
        ASSERT_FALSE(platform.statuses.empty());
        EXPECT_EQ(platform.statuses.back(), "A string has been entered. R&D");
    }
}

TEST_F(PortableDispatch, StartKindFromTheUsageRecordAndPromptsInExternalMode) {
    platform.files["scripts/script000.xml"] = memory_script("START", {{"AGAIN", "again"}, {"NORMAL", "hello"}});
    // The usage record read from config.ini leads START to say its AGAIN line before its NORMAL
    // one.
    platform.files["config.ini"] = "[RECORD]\r\nLATESTDATE=100.1\r\n[COUNT]\r\nLATESTDATE=126.72\r\n";
    EXPECT_EQ(result_of(memory_dispatch(memory_notice("START", ""))), "OK");
    ASSERT_EQ(platform.requests.size(), 2u);
    EXPECT_EQ(memory_element(platform.requests[0], "script"), "again") << "started again the same day";
    EXPECT_EQ(memory_element(platform.requests[1], "script"), "hello");

    // The generator gets the event's text with what the event carried.
    sorvik.tweet_mode = 2;
    platform.requests.clear();
    EXPECT_EQ(result_of(memory_dispatch(memory_notice("BACKSEAT", "<minute>61</minute>"))), "OK");
    EXPECT_EQ(result_of(memory_dispatch(memory_notice("START", ""))), "OK");
    EXPECT_TRUE(platform.requests.empty()) << "the generator answers later, from its worker";
    ASSERT_EQ(platform.external_starts.size(), 2u);
    // The prompt is "Say " and the event name, with the away time added for BACKSEAT; the start is
    // recorded with priority 2.
    EXPECT_EQ(platform.external_starts[0].prompt, "Say BACKSEAT. The away time was 61 minutes.");
    EXPECT_EQ(platform.external_starts[0].priority, 2);
    EXPECT_EQ(platform.external_starts[1].prompt, "Say START.");
    // A generator that still runs makes the next event fail with ERROR.
    platform.external_busy = true;
    EXPECT_EQ(result_of(memory_dispatch(memory_notice("TWEET", ""))), "ERROR");
}

TEST_F(PortableDispatch, FunctionListsAndRefusals) {
    memory_reply list = memory_dispatch(
        memory_request("<class>FUNCTION</class><order>GETFUNCTION</order>", "<type>PARAM</type><order>TALK</order>"));
    // The function list's reply length is the text's plus one, hence over is 1.
    EXPECT_EQ(result_of(list, 1), "OK");
    // TALK's parameter list holds a single wildcard item.
    EXPECT_EQ(memory_element(list.text, "function"), "<order>TALK</order><items><item no=\"1\">*</item></items>");
    struct {
        std::string envelope;
        const char* result;
    } refusals[] = {
        {"", "NOTSUPPORTED"},
        {"<gicp><witchcraft><class>NOTICE</class>", "NOTSUPPORTED"},
        {memory_request("<class>SYSTEM</class><order>EXIT</order>", ""), "NOTSUPPORTED"},
        {memory_request("<class>FUNCTION</class><order>EXECUTION</order>", ""), "BADREQUEST"},
        {memory_notice("HEALTHCARE", "<minute>3</minute>"), "BADREQUEST"},
        {memory_notice("TWEET", ""), "ERROR"},  // no script file for it
    };
    // Empty or truncated envelopes and SYSTEM EXIT give NOTSUPPORTED; an EXECUTION without an
    // order and a HEALTHCARE notice give BADREQUEST; TWEET fails with ERROR because there is no
    // script file for it.
    for (const auto& refusal : refusals)
        EXPECT_EQ(result_of(memory_dispatch(refusal.envelope)), refusal.result) << refusal.envelope;
    // None of the refusals may send any request to the host.
    EXPECT_TRUE(platform.requests.empty());
}
