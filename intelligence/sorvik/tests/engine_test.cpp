// The real character.dll in a test host: lifecycle and settings, event
// attributes and priorities, reply codes, the script picker, macros, the
// chatbot, and who releases which buffer.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "nivoapi_memory.h"
#include "test_host.h"

namespace {

// Saturday 15 March 2025, 05:30 local time: NORMAL, MARCH, SPRING, SATURDAY,
// WEEKEND, 05:00, DAWN.
const long long saturday_dawn = local_seconds(2025, 3, 15, 5, 30);

// When there is not exactly one talk it returns a marker such as "<2 talks>", so a wrong count
// shows up in the compared value instead of indexing past the end.
std::string only_talk_script(test_host& host) {
    auto talks = host.talks();
    return talks.size() == 1 ? talks[0].element("script") : "<" + std::to_string(talks.size()) + " talks>";
}

// Every test starts with the clock at saturday_dawn; TearDown checks that no GICP buffer is left
// after stop, so every test also checks the releases.
class Engine : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.start());
        host.set_clock(saturday_dawn);
    }
    void TearDown() override {
        host.stop();
        EXPECT_EQ(memory_live_count(), 0u) << "every GICP buffer released exactly once";
    }
    test_host host;
};

}  // namespace

// The clock seam is for tests only: the shipped character.dll has no export
// through which its clock could be set; the test build has it.
TEST(EngineBuilds, OnlyTheTestBuildExportsTheClockSeam) {
    namespace fs = std::filesystem;
    // Both builds must export communication; only the test build may export sorvik_clock_override.
    struct {
        const char* dll;
        bool has_seam;
    } builds[] = {{SHIPPED_SORVIK_DLL, false}, {SORVIK_DLL, true}};
    // The folder is named by process id, so runs in parallel do not share copies.
    fs::path folder = fs::temp_directory_path() / ("sorvik_builds_" + std::to_string(GetCurrentProcessId()));
    fs::create_directories(folder);
    for (const auto& build : builds) {
        fs::path copy = folder / fs::path(build.dll).filename();
        fs::copy_file(build.dll, copy, fs::copy_options::overwrite_existing);
        HMODULE module = LoadLibraryW(copy.wstring().c_str());
        ASSERT_NE(module, nullptr) << build.dll;
        EXPECT_NE(GetProcAddress(module, "communication"), nullptr) << build.dll;
        EXPECT_EQ(GetProcAddress(module, "sorvik_clock_override") != nullptr, build.has_seam) << build.dll;
        FreeLibrary(module);
    }
    // Removal errors are ignored, so a copy that is still locked does not fail the test.
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

// Only COMMANDLINE and COUNT are given; the other checked lines must come from defaults written at
// stop, and the quoted command line must come back with its blanks.
TEST(EngineLifecycle, SettingsDefaultsRecordAndQuotedCommandLine) {
    test_host host;
    host.write("config.ini", "[EXTERNAL]\r\nCOMMANDLINE=\" -o spaced \"\r\n[RECORD]\r\nCOUNT=4\r\n");
    ASSERT_TRUE(host.start());
    EXPECT_EQ(host.load_kind(3), 0) << "an unknown kind";
    host.set_clock(local_seconds(2025, 1, 10, 12, 0));
    // COUNT=4 becomes COUNT=5; 10 January 2025 is stored as LATESTDATE=125.9, which is the years
    // since 1900 and the zero-based day of the year.
    EXPECT_EQ(host.stop(), 1);
    std::string ini = host.read("config.ini");
    for (const char* line : {"COUNT=5", "LATESTDATE=125.9", "TWEETMODE=1", "CHATMODE=1", "PERSONALITY=2",
                             "COMMANDLINE=\" -o spaced \"", "NOCONSOLE=1", "NYAN=0", "PROGRAM=", "INPUT=", "OUTPUT="})
        EXPECT_NE(ini.find(line), std::string::npos) << line << "\n" << ini;
    EXPECT_NE(ini.find("\\external\\Quipster.exe"), std::string::npos);
    // Defaults that are Japanese text are stored as UTF-8, whatever the code page.
    EXPECT_NE(ini.find("NOTSUPPORTED=デスクトップマスコット"), std::string::npos) << ini;
}

// Day gaps taken from the host's record: the same day gives AGAIN, a few days gives no extra line,
// ten or more gives REVIVE, no record gives FIRSTRUN, and an unreadable record gives nothing.
TEST(EngineLifecycle, StartKindFromTheHostsUsageRecord) {
    struct {
        const char* latest;  // COUNT/LATESTDATE, "" for none
        int year, month, day;
        const char* kind;  // "" for none
    } cases[] = {
        {"", 2025, 3, 15, "FIRSTRUN"},       {"125.73", 2025, 3, 15, "AGAIN"},  // day index 73 is 15 March
        {"125.70", 2025, 3, 15, ""},                                            // 3 days later
        {"125.63", 2025, 3, 15, "REVIVE"},                                      // 10 days later
        {"124.362", 2025, 1, 2, ""},                                            // across the year boundary: gap 4
        {"124.4", 2025, 1, 3, "REVIVE"},                                        // gap 363
        {"123.300", 2025, 12, 31, "REVIVE"},                                    // two years apart
        {"garbage", 2025, 3, 15, ""},
    };
    for (auto& c : cases) {
        test_host host;
        host.script(0, "START", {{"FIRSTRUN", "first"}, {"AGAIN", "again"}, {"REVIVE", "revive"}, {"NORMAL", "plain"}});
        // Our own RECORD section never counts; only the host's COUNT section does.
        std::string ini = "[RECORD]\r\nLATESTDATE=100.1\r\n";
        if (*c.latest) ini += std::string("[COUNT]\r\nLATESTDATE=") + c.latest + "\r\n";
        host.write("config.ini", ini);
        ASSERT_TRUE(host.start());
        host.set_clock(local_seconds(c.year, c.month, c.day, 12, 0));
        EXPECT_EQ(test_host::result_of(host.notice("START", "")), "OK");
        auto talks = host.talks();
        std::vector<std::string> scripts;
        for (auto& t : talks) scripts.push_back(t.element("script"));
        // With a kind, its line comes before the NORMAL line; without one, only the NORMAL line
        // plays.
        if (*c.kind) {
            ASSERT_EQ(scripts.size(), 2u) << c.latest;
            EXPECT_EQ(scripts[0], std::string(c.kind) == "FIRSTRUN" ? "first"
                                  : std::string(c.kind) == "AGAIN"  ? "again"
                                                                    : "revive");
            EXPECT_EQ(scripts[1], "plain");
        } else {
            ASSERT_EQ(scripts.size(), 1u) << c.latest;
            EXPECT_EQ(scripts[0], "plain");
        }
        // The first START line has DAUGHTER priority.
        EXPECT_EQ(talks[0].element("priority"), "DAUGHTER");
        host.stop();
    }
}

// Thresholds from the cases: BACKSEAT below 5 minutes is SHORT, 5 to 59 is MIDDLE, and 60 or more
// is LONG; HEALTHCARE below 4 hours is SUGGEST, 4 to 7 is CAUTION, and 8 or more is DANGER; pass
// and PASS both give the hour.
TEST_F(Engine, EventAttributesAndPriorities) {
    host.script(0, "BACKSEAT", {{"SHORT", "short"}, {"MIDDLE", "middle"}, {"LONG", "long"}});
    host.script(1, "HEALTHCARE",
                {{"SUGGEST", "suggest $replace{pass}"},
                 {"CAUTION", "caution $replace{pass}"},
                 {"DANGER", "danger $replace{PASS}"}});
    host.script(2, "RESOURCE", {{"CPU", "cpu"}, {"MEMORY", "memory"}});
    host.script(3, "STROKE", {{"HEAD", "head"}, {"NORMAL", "anywhere"}});
    host.script(4, "EXIT", {{"NORMAL", "bye"}});
    host.script(5, "TWEET", {{"NORMAL", "tweet"}});
    host.script(6, "NOTSUPPORTED", {{"NORMAL", "what?"}});
    struct {
        const char* parameter;
        std::string data, script, priority;
    } cases[] = {
        {"BACKSEAT", "<minute>4</minute>", "short", "DAUGHTER"},
        {"BACKSEAT", "<minute>5</minute>", "middle", "DAUGHTER"},
        {"BACKSEAT", "<minute>59</minute>", "middle", "DAUGHTER"},
        {"BACKSEAT", "<minute>60</minute>", "long", "DAUGHTER"},
        {"HEALTHCARE", "<hour>3</hour>", "suggest 3", "ME"},
        {"HEALTHCARE", "<hour>4</hour>", "caution 4", "ME"},
        {"HEALTHCARE", "<hour>7</hour>", "caution 7", "ME"},
        {"HEALTHCARE", "<hour>8</hour>", "danger 8", "ME"},
        {"RESOURCE", "<device>MEMORY</device>", "memory", "ME"},
        {"STROKE", "<label>HEAD</label><point><x>1</x><y>2</y></point>", "head", "WIFE"},
        {"STROKE", "<label>LEG</label>", "anywhere", "WIFE"},
        {"EXIT", "", "bye", "WIFE"},
        {"TWEET", "", "tweet", "ME"},
        {"NOTSUPPORTED", "<word>xyzzy</word>", "what?", "DAUGHTER"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(test_host::result_of(host.notice(c.parameter, c.data)), "OK") << c.parameter << c.data;
        auto talks = host.talks();
        ASSERT_EQ(talks.size(), 1u) << c.parameter << c.data;
        EXPECT_EQ(talks[0].element("script"), c.script) << c.data;
        EXPECT_EQ(talks[0].element("priority"), c.priority) << c.parameter;
        // The talk's userdata echoes the event kind and parameter, not its data.
        EXPECT_EQ(talks[0].element("userdata"), std::string("<event><information>NOTICE</information><parameter>") +
                                                    c.parameter + "</parameter></event>");
    }
}

// From the table: a gap of 300 s keeps the streak going and 301 s starts it over, and a different
// label also starts it over.
TEST_F(Engine, ClickStreakOverTimeAndLabels) {
    host.script(0, "CLICK",
                {{"FACE,IMPULSE", "impulse"},
                 {"FACE,FREQUENT", "frequent"},
                 {"FACE,HABITUAL", "habitual"},
                 {"HAND,IMPULSE", "hand"}});
    struct {
        long long after;  // seconds after the previous click
        const char* label;
        const char* script;
    } clicks[] = {
        {0, "FACE", "impulse"},   {100, "FACE", "frequent"}, {300, "FACE", "habitual"}, {10, "FACE", "habitual"},
        {301, "FACE", "impulse"}, {1, "HAND", "hand"},       {1, "FACE", "impulse"},
    };
    long long now = saturday_dawn;
    for (auto& c : clicks) {
        now += c.after;
        host.set_clock(now);
        std::string data =
            std::string("<label>") + c.label + "</label><status>LEFT</status><point><x>5</x><y>6</y></point>";
        EXPECT_EQ(test_host::result_of(host.notice("CLICK", data)), "OK");
        EXPECT_EQ(only_talk_script(host), c.script) << c.label << " +" << c.after;
    }
}

TEST_F(Engine, ReplyCodes) {
    host.script(0, "BACKSEAT", {{"SHORT", "short"}});
    host.script(1, "MESSAGE", {{"NORMAL", "message"}});
    // 256 characters, one over the 255 that a label may have.
    std::string long_label(256, 'x');
    struct {
        std::string reply, expected;
    } cases[] = {
        {host.notice("BACKSEAT", ""), "BADREQUEST"},
        {host.notice("BACKSEAT", "<hour>4</hour>"), "BADREQUEST"},
        {host.notice("CLICK", "<label></label>"), "BADREQUEST"},
        {host.notice("CLICK", "<label>" + long_label + "</label>"), "BADREQUEST"},
        {host.notice("MESSAGE", "<sender></sender><message>hi</message>"), "BADREQUEST"},
        {host.notice("MESSAGE", "<sender>a</sender><message>hi</message>", "", "MESSAGE"), "NOTSUPPORTED"},
        {host.notice("DANCE", ""), "NOTSUPPORTED"},
        {host.notice("TWEET", ""), "ERROR"},                         // no script file for it
        {host.notice("BACKSEAT", "<minute>100</minute>"), "ERROR"},  // no LONG line
        {host.request("<class>SYSTEM</class><order>EXIT</order>", ""), "NOTSUPPORTED"},
        {host.request("<class>NOTICE</class><order>REQUEST</order>", "<event></event>"), "NOTSUPPORTED"},
        {host.request("<class>FUNCTION</class><order>LIST</order>", ""), "NOTSUPPORTED"},
        {host.request("<class>FUNCTION</class><order>EXECUTION</order>", "<order>DANCE</order><param>x</param>"),
         "BADREQUEST"},
        {host.request("<class>NOTICE</class> <order>EXECUTION</order>",
                      "<event><information>NOTICE</information><parameter>BACKSEAT</parameter></event><data><minute>1</"
                      "minute></data>"),
         "OK"},  // the engine narrows to class and order separately
    };
    // Every reply was made while the array was built, in order, before any of the checks.
    for (auto& c : cases) EXPECT_EQ(test_host::result_of(c.reply), c.expected) << c.reply;
    // Rejected, unsupported and failed events add no talk line.
    EXPECT_EQ(host.talks().size(), 1u) << "only the last request produced a line";
}

TEST_F(Engine, ScoringPicksAmongTheBestAtRandom) {
    // At 05:30 on a Saturday in March: DAWN 1.0 + 05:00 1.5 = 2.5;
    // SATURDAY 1.5 + SPRING 1.0 + NORMAL 0.5 = 3.0; MARCH 1.5 + WEEKEND 1.0 + normal 0.5 = 3.0.
    host.script(0, "TWEET", {{"DAWN,05:00", "dawn"}, {"SATURDAY,SPRING,NORMAL", "saturday"}, {"", "never"}});
    host.write("scripts\\script001.xml",
               "<event><information>NOTICE</information><parameter>EXIT</parameter></event>"
               "<items><item no=\"1\"><attribute>NORMAL</attribute><script>x</script></item></items>");
    host.script(2, "TWEET", {{"march,WEEKEND,normal", "march"}, {"NORMAL, SPRING", "half"}});
    // File 3 is missing, so file 4 is never read: script files are read in number order and stop
    // at the first gap.
    host.script(4, "TWEET", {{"MARCH,WEEKEND,NORMAL,DAWN", "unreachable: file 3 is missing"}});
    std::map<std::string, int> seen;
    // With two lines tied at 3.0, about 60 of the 120 draws each are expected; the floor of 30
    // allows for chance.
    for (int i = 0; i < 120; ++i) {
        ASSERT_EQ(test_host::result_of(host.notice("TWEET", "")), "OK");
        ++seen[only_talk_script(host)];
    }
    // Only the top score is drawn from: the 2.5 dawn line and the lower lines never play, and the
    // lowercase attributes still reached 3.0.
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_GT(seen["saturday"], 30);
    EXPECT_GT(seen["march"], 30);

    // Items are found by number: item 3 after a missing item 2 is not read.
    host.write("scripts\\script000.xml",
               "<event><information>NOTICE</information><parameter>TWEET</parameter></event><items>"
               "<item no=\"1\"><attribute>NORMAL</attribute><script>one</script></item>"
               "<item no=\"3\"><attribute>DAWN,05:00,SATURDAY</attribute><script>three</script></item></items>");
    // Emptying file 2 removes its lines, so item 1 of file 0 is the only candidate left.
    host.write("scripts\\script002.xml", "");
    host.notice("TWEET", "");
    EXPECT_EQ(only_talk_script(host), "one");
}

TEST_F(Engine, MoodFollowsPersonality) {
    // The fixture's host is stopped so that fresh hosts can read their own config.ini; it is
    // started again at the end so that TearDown can stop it.
    host.stop();
    for (int personality : {0, 4}) {
        test_host h;
        h.write("config.ini", "[CONFIG]\r\nPERSONALITY=" + std::to_string(personality) + "\r\n");
        h.script(0, "TWEET", {{"TSUN", "tsun"}, {"DERE", "dere"}});
        ASSERT_TRUE(h.start());
        std::map<std::string, int> seen;
        for (int i = 0; i < 100; ++i) {
            h.notice("TWEET", "");
            auto talks = h.talks();
            ASSERT_EQ(talks.size(), 1u);
            ++seen[talks[0].element("script")];
        }
        // Personality 0: only draws below -10 (about 45%) are TSUN; 4: below 70 (about 85%).
        if (personality == 0) EXPECT_GT(seen["dere"], 30);
        else EXPECT_GT(seen["tsun"], 60);
        h.stop();
    }
    ASSERT_TRUE(host.start());
}

TEST_F(Engine, MacrosExpandSelectsThenReplacesWithBounds) {
    // 3 July 2025 is a Thursday at 11:00, so the expected line has 木, 夏, 昼間 and the minute as an
    // unpadded 0; Year gives (?) because built-in keys match with case.
    host.set_clock(local_seconds(2025, 7, 3, 11, 0));
    host.write("document.xml", "<root><information><name>コルヴェル</name></information></root>");
    host.script(0, "TWEET",
                {{"NORMAL",
                  "$replace{year}年$replace{month}月$replace{day}日 $replace{week} $replace{season}"
                  " $replace{period} $replace{hour}:$replace{minute} $replace{character} $replace{Year}"}});
    host.notice("TWEET", "");
    EXPECT_EQ(only_talk_script(host), "2025年7月3日 木 夏 昼間 11:0 コルヴェル (?)");

    // A quoted option keeps its blanks, a single option is always chosen, the first select ends at
    // the first }, and an unclosed select stays as typed.
    host.script(0, "TWEET", {{"NORMAL", "[$select{\" a \"}][$select{x}][$select{a|b} never closed $select{c"}});
    host.notice("TWEET", "");
    std::string line = only_talk_script(host);
    EXPECT_TRUE(line == "[ a ][x][a never closed $select{c" || line == "[ a ][x][b never closed $select{c") << line;

    std::set<std::string> seen;
    // "|x" gives either an empty option or x; 40 draws make it very likely that both appear.
    host.script(0, "TWEET", {{"NORMAL", "<$select{|x}>"}});
    for (int i = 0; i < 40; ++i) {
        host.notice("TWEET", "");
        seen.insert(only_talk_script(host));
    }
    // The line travels escaped, as all text inside envelopes.
    EXPECT_EQ(seen, (std::set<std::string>{"&lt;&gt;", "&lt;x&gt;"}));

    // MESSAGE: sender, message and numbered items 1, 2 (4 is not counted after
    // a missing 3); a message naming its own macro is bounded; % stays.
    host.script(0, "MESSAGE",
                {{"Tester", "$replace{sender}:$replace{message}|$replace{KEY1}|$replace{key2}|$replace{key4}"}});
    std::string userdata =
        "<replace><item no=\"1\"><key>key1</key><word>one%d</word></item>"
        "<item no=\"2\"><key>KEY2</key><word>two</word></item>"
        "<item no=\"4\"><key>key4</key><word>four</word></item></replace>";
    EXPECT_EQ(test_host::result_of(host.notice("MESSAGE", "<sender>Tester</sender><message>hi</message>", userdata)),
              "OK");
    auto talks = host.talks();
    ASSERT_EQ(talks.size(), 1u) << "one line, with the list: no second line without it";
    // key1 and KEY2 match without case, key4 is not read after the missing item 3, and the % in
    // one%d is kept as it is.
    EXPECT_EQ(talks[0].element("script"), "Tester:hi|one%d|two|(?)");
    EXPECT_EQ(talks[0].element("priority"), "DAUGHTER");

    host.script(0, "MESSAGE", {{"Loop", "<$replace{message}>"}});
    EXPECT_EQ(test_host::result_of(host.notice("MESSAGE", "<sender>Loop</sender><message>$replace{message}</message>")),
              "OK");
    // A message that names its own macro expands once and the line still plays.
    EXPECT_EQ(host.talks().size(), 1u) << "a self-naming value ends";
}

// Keywords match as substrings and the first listed one wins (cab gives first-a); the answer ends
// at the first blank; of the two # lines, the later one answers and keeps its leading blanks.
TEST_F(Engine, ChatbotAnswersTypedText) {
    host.write("intelligence.txt",
               "\xEF\xBB\xBF"
               "おは おはようございます\r\n$ comment\r\n#default one\r\n"
               "a first-a\r\nab second-ab\r\nxyz with blank\r\n   \r\n#  second default\r\n");
    auto execute = [&](const std::string& text) {
        return test_host::result_of(
            host.request("<class>FUNCTION</class><order>EXECUTION</order>",
                         "<order>TALK</order><param>" + text + "</param><userdata></userdata>"));
    };
    struct {
        std::string typed, answer;
    } cases[] = {
        {"おはよう", "おはようございます"},
        {"cab", "first-a"},
        {"xyz", "with"},
        {"zzz", "  second default"},
    };
    for (auto& c : cases) {
        EXPECT_EQ(execute(c.typed), "OK");
        auto requests = host.requests();
        ASSERT_EQ(requests.size(), 2u);
        // A TALK BREAK request goes out before the answer, so the line that was playing stops
        // first.
        EXPECT_EQ(requests[0].witchcraft(), "<class>TALK</class><order>BREAK</order>")
            << "the playing line stops first";
        EXPECT_EQ(requests[1].element("script"), "\\m[talk]" + c.answer);
        EXPECT_EQ(requests[1].element("priority"), "DAUGHTER");
    }
    EXPECT_EQ(host.statuses.back(), "A string has been entered. zzz");

    // A BREAK reply without a status makes the whole request fail; a full reply lets it succeed.
    host.break_reply = "<result>OK</result>";  // no status: unreadable
    EXPECT_EQ(execute("おはよう"), "ERROR");
    host.break_reply = "<result>OK</result><status>PLAY</status><script>x</script><userdata></userdata>";
    EXPECT_EQ(execute("おはよう"), "OK");
    // A file with no default line, and no keyword in the typed text, gives ERROR.
    host.write("intelligence.txt", "only keyword\r\n");
    EXPECT_EQ(execute("nothing matches"), "ERROR");
    host.requests();

    // ORDER lists the single order TALK; PARAM for TALK lists "*", and an unknown order is not
    // supported.
    EXPECT_EQ(host.request("<class>FUNCTION</class><order>GETFUNCTION</order>",
                           "<type>ORDER</type><order></order><userdata></userdata>"),
              "<result>OK</result><function><items><item no=\"1\">TALK</item></items></function>");
    EXPECT_EQ(
        host.request("<class>FUNCTION</class><order>GETFUNCTION</order>", "<type>PARAM</type><order>TALK</order>"),
        "<result>OK</result><function><order>TALK</order><items><item no=\"1\">*</item></items></function>");
    EXPECT_EQ(test_host::result_of(host.request("<class>FUNCTION</class><order>GETFUNCTION</order>",
                                                "<type>PARAM</type><order>DANCE</order>")),
              "NOTSUPPORTED");
}

// Only FINISH with COMPLETION and EXIT-event userdata asks the host to exit; a BREAK status or any
// other userdata sends nothing.
TEST_F(Engine, TalkNoticesAndTheGoodbye) {
    auto talk = [&](const char* parameter, const std::string& data, const std::string& userdata) {
        return test_host::result_of(host.notice(parameter, data, userdata, "TALK"));
    };
    std::string exit_event = "<event><information>NOTICE</information><parameter>EXIT</parameter></event>";
    EXPECT_EQ(talk("START", "<script>x</script>", exit_event), "OK");
    EXPECT_EQ(talk("SCRIPTDATA", "<scriptdata>x</scriptdata>", ""), "OK");
    EXPECT_EQ(talk("CLICK", "", exit_event), "NOTSUPPORTED");
    EXPECT_EQ(talk("FINISH", "<status>BREAK</status>", exit_event), "NOTSUPPORTED");
    EXPECT_TRUE(host.requests().empty()) << "a goodbye that was broken off does not end the program";
    EXPECT_EQ(talk("FINISH", "<status>COMPLETION</status>",
                   "<event><information>NOTICE</information><parameter>TALK</parameter></event>"),
              "OK");
    EXPECT_EQ(talk("FINISH", "<status>COMPLETION</status>", "garbage"), "NOTSUPPORTED");
    EXPECT_TRUE(host.requests().empty());
    EXPECT_EQ(talk("FINISH", "<status>COMPLETION</status>", exit_event), "OK");
    auto requests = host.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].witchcraft(), "<class>SYSTEM</class><order>EXIT</order>");
}

TEST_F(Engine, ManyRequestsLeaveNoBufferBehind) {
    host.script(0, "CLICK", {{"FACE", "face"}});
    // Each round sends a valid click, a click with no data, which is rejected, and a function
    // query; only the valid clicks add talks, hence 300.
    for (int i = 0; i < 300; ++i) {
        host.notice("CLICK", "<label>FACE</label>");
        host.notice("CLICK", "");
        host.request("<class>FUNCTION</class><order>GETFUNCTION</order>", "<type>ORDER</type>");
    }
    EXPECT_EQ(host.talks().size(), 300u);
    char path[300];
    error_log_path(path, sizeof path);
    // A missing log leaves the contents empty, which passes both checks.
    FILE* log = std::fopen(path, "rb");
    std::string contents;
    if (log) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, log)) > 0) contents.append(buffer, n);
        std::fclose(log);
    }
    EXPECT_EQ(contents.find("No Collect Free"), std::string::npos) << "no double or foreign release";
    EXPECT_EQ(contents.find("Buffer Overflow"), std::string::npos);
}
