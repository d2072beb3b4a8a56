// External engine mode with a stand-in generator: the prompt file byte for
// byte, the answer sent from the worker thread, refusal while busy, a
// generator that writes nothing, and unloading while a generator still runs.
#include <gtest/gtest.h>

#include <filesystem>

#include "test_host.h"

namespace {

// Waits until the host has recorded a TALK EXECUTION (the worker's), or gives up.
std::vector<recorded_request> wait_for_talk(test_host& host, int milliseconds = 10000) {
    std::vector<recorded_request> talks;
    for (int waited = 0; waited < milliseconds && talks.empty(); waited += 20) {
        Sleep(20);
        talks = host.talks();
    }
    return talks;
}

void external_character(test_host& host, const std::string& command_line, bool nyan = false) {
    std::filesystem::copy_file(FAKE_GENERATOR, host.folder() + "\\external\\fake_generator.exe");
    host.write("config.ini",
               "[CONFIG]\r\nTWEETMODE=2\r\nCHATMODE=2\r\nPERSONALITY=2\r\n[EXTERNAL]\r\nPROGRAM=" + host.folder() +
                   "\\external\\fake_generator.exe\r\nCOMMANDLINE=\"" + command_line +
                   "\"\r\nCHARACTER=Be proud.\r\nBACKSEAT=Welcome back.\r\nNYAN=" + (nyan ? "1" : "0") + "\r\n");
}

}  // namespace

TEST(External, PromptFileAndAnswerFromTheWorkerThread) {
    test_host host;
    external_character(host, "--answer Hello-there");
    ASSERT_TRUE(host.start());
    EXPECT_EQ(test_host::result_of(host.notice("BACKSEAT", "<minute>12</minute>")), "OK");
    auto talks = wait_for_talk(host);
    ASSERT_EQ(talks.size(), 1u);
    EXPECT_NE(talks[0].thread, GetCurrentThreadId()) << "sent by the worker";
    // Only the first line is said, with its line feed.
    EXPECT_EQ(talks[0].element("script"), "Hello-there\n");
    EXPECT_EQ(talks[0].element("priority"), "DAUGHTER");
    EXPECT_EQ(talks[0].element("userdata"),
              "<event><information>NOTICE</information><parameter>BACKSEAT</parameter></event>");
    std::string prompt = host.read("external\\input.txt");
    EXPECT_EQ(prompt,
              "Be proud.The tsundere level is 3.(level:1-5, 1:Tsun-side, 5:Dere-side )"
              "Welcome back. The away time was 12 minutes.");
    std::string runs = host.read("external\\runs.txt");
    EXPECT_NE(runs.find("fake_generator.exe\" --answer Hello-there]"), std::string::npos) << runs;
    host.stop();
}

TEST(External, TypedTextNyanBusyAndSilentGenerators) {
    test_host host;
    external_character(host, "--sleep 1500 --echo", true);
    ASSERT_TRUE(host.start());
    std::string typed = "<order>TALK</order><param>How are you?</param>";
    EXPECT_EQ(test_host::result_of(host.request("<class>FUNCTION</class><order>EXECUTION</order>", typed)), "OK");
    // While the generator runs, further events are refused.
    EXPECT_EQ(test_host::result_of(host.notice("TWEET", "")), "ERROR");
    EXPECT_EQ(test_host::result_of(host.notice("CLICK", "<label>FACE</label>")), "ERROR");
    auto talks = wait_for_talk(host);
    ASSERT_EQ(talks.size(), 1u);
    EXPECT_EQ(talks[0].element("userdata"),
              "<event><information>NOTICE</information><parameter>TALK</parameter></event>");
    std::string prompt = host.read("external\\input.txt");
    std::string nyan = "また、語尾は『にゃん』、自然な感じで語尾がにゃんになるようにセリフ全体を調整して。";
    EXPECT_EQ(prompt,
              "Be proud.The tsundere level is 3.(level:1-5, 1:Tsun-side, 5:Dere-side )" + nyan + "How are you?");
    host.stop();

    // A generator that writes nothing: the answer left in the file (from an
    // earlier run, another character, the settings' write test) is never said.
    test_host silent;
    external_character(silent, "--nothing");
    silent.write("external\\output.txt", "earlier answer\r\n");
    ASSERT_TRUE(silent.start());
    EXPECT_EQ(test_host::result_of(silent.notice("TWEET", "")), "OK");
    for (int waited = 0; waited < 10000 && silent.read("external\\runs.txt").empty(); waited += 50) Sleep(50);
    EXPECT_TRUE(wait_for_talk(silent, 2000).empty()) << "an old answer was said";
    EXPECT_EQ(silent.read("external\\output.txt"), "") << "emptied before the run";
    silent.stop();
}

TEST(External, TheGeneratorIsToldTheFilesAndGetsTheLineApart) {
    test_host host;
    external_character(host, "--env --answer Told");
    ASSERT_TRUE(host.start());
    ASSERT_EQ(test_host::result_of(host.request("<class>FUNCTION</class><order>EXECUTION</order>",
                                                "<order>TALK</order><param>Say \"hi\" &amp; wave</param>")),
              "OK");
    ASSERT_EQ(wait_for_talk(host).size(), 1u);
    // Its command line stays the user's; the paths come in the environment.
    std::string runs = host.read("external\\runs.txt");
    EXPECT_NE(runs.find("fake_generator.exe\" --env --answer Told]"), std::string::npos) << runs;
    EXPECT_NE(runs.find("NIVO_EXTERNAL_INPUT=" + host.folder() + "\\external\\input.txt\r\n"), std::string::npos) << runs;
    EXPECT_NE(runs.find("NIVO_EXTERNAL_OUTPUT=" + host.folder() + "\\external\\output.txt\r\n"), std::string::npos)
        << runs;
    EXPECT_NE(runs.find("NIVO_EXTERNAL_MESSAGES=" + host.folder() + "\\external\\input.messages.json\r\n"),
              std::string::npos)
        << runs;
    std::string name = host.folder().substr(host.folder().find_last_of('\\') + 1);
    EXPECT_EQ(host.read("external\\input.messages.json"),
              "{\"character\":\"" + name +
                  "\",\"kind\":\"chat\",\"system\":\"Be proud.The tsundere level is 3.(level:1-5, 1:Tsun-side, 5:Dere-side "
                  ")\",\"user\":\"Say \\\"hi\\\" & wave\"}\n");
    EXPECT_EQ(host.read("external\\input.txt"),
              "Be proud.The tsundere level is 3.(level:1-5, 1:Tsun-side, 5:Dere-side )Say \"hi\" & wave")
        << "the input file is as every generator knows it";
    // An event's request is marked as one.
    EXPECT_EQ(test_host::result_of(host.notice("TWEET", "")), "OK");
    ASSERT_EQ(wait_for_talk(host).size(), 1u);
    EXPECT_NE(host.read("external\\input.messages.json").find("\"kind\":\"event\""), std::string::npos);
    host.stop();
}

TEST(External, LinesTypedWhileTheGeneratorRunsWaitTheirTurn) {
    test_host host;
    external_character(host, "--sleep 800 --echo-tail");
    ASSERT_TRUE(host.start());
    auto type = [&](const std::string& line) {
        return test_host::result_of(host.request("<class>FUNCTION</class><order>EXECUTION</order>",
                                                 "<order>TALK</order><param>" + line + "</param>"));
    };
    EXPECT_EQ(type("first"), "OK");
    EXPECT_EQ(type("second"), "OK") << "kept, not dropped";
    EXPECT_EQ(type("third"), "OK");
    EXPECT_EQ(type("fourth"), "OK");
    // Past three waiting lines the character says she is still thinking.
    EXPECT_EQ(type("fifth"), "ERROR");
    std::vector<std::string> said;
    for (int waited = 0; waited < 20000 && said.size() < 5; waited += 50) {
        Sleep(50);
        for (const recorded_request& talk : host.talks()) said.push_back(talk.element("script"));
    }
    ASSERT_EQ(said.size(), 5u);
    EXPECT_EQ(said[0].rfind("Still thinking", 0), 0u) << said[0];
    EXPECT_EQ(said[1], "first\n");
    EXPECT_EQ(said[2], "second\n");
    EXPECT_EQ(said[3], "third\n");
    EXPECT_EQ(said[4], "fourth\n");
    // Events while it runs are still refused; after it, the next one starts it again.
    EXPECT_EQ(test_host::result_of(host.notice("TWEET", "")), "OK");
    ASSERT_EQ(wait_for_talk(host).size(), 1u);
    host.stop();
}

TEST(External, UnloadingWhileTheGeneratorRuns) {
    test_host host;
    external_character(host, "--sleep 1500 --answer late");
    ASSERT_TRUE(host.start());
    EXPECT_EQ(test_host::result_of(host.notice("TWEET", "")), "OK");
    host.stop();  // load(2) waits 100 ms, then the library is freed
    // The worker finishes well after the unload: no crash, and nothing is sent
    // to a host that has let the engine go.
    Sleep(3000);
    EXPECT_TRUE(host.talks().empty());
    EXPECT_NE(host.read("external\\output.txt").find("late"), std::string::npos) << "the generator did run";
    // The engine's folder can be loaded again afterwards.
    ASSERT_TRUE(host.start());
    host.stop();
}

TEST(External, JapaneseSettingsAndAnswersStayUtf8UnderAWesternCodePage) {
    test_host host;
    // Thirteen three-byte characters and "!": the generator echoes exactly
    // these 40 bytes of the prompt back as its answer.
    const std::string character = "あいうえおかきくけこさしす!";
    const std::string welcome = "おかえりなさい。";
    std::filesystem::copy_file(FAKE_GENERATOR, host.folder() + "\\external\\fake_generator.exe");
    host.write("config.ini", "[CONFIG]\r\nTWEETMODE=2\r\nCHATMODE=2\r\n[EXTERNAL]\r\nPROGRAM=" + host.folder() +
                                 "\\external\\fake_generator.exe\r\nCOMMANDLINE=\"--echo\"\r\nCHARACTER=" + character +
                                 "\r\nBACKSEAT=" + welcome + "\r\n");
    ASSERT_TRUE(host.start());
    EXPECT_EQ(test_host::result_of(host.notice("BACKSEAT", "<minute>1</minute>")), "OK");
    auto talks = wait_for_talk(host);
    ASSERT_EQ(talks.size(), 1u);
    EXPECT_EQ(talks[0].element("script"), character + "\n") << "not a row of question marks";
    std::string prompt = host.read("external\\input.txt");
    EXPECT_EQ(prompt.rfind(character, 0), 0u) << "the prompt file is UTF-8";
    EXPECT_NE(prompt.find(welcome), std::string::npos);
    host.stop();
    // The settings are written back as UTF-8 too.
    std::string settings = host.read("config.ini");
    EXPECT_NE(settings.find("CHARACTER=" + character), std::string::npos) << settings;
}

TEST(External, ACharacterWithoutAnExternalFolderGetsOneOnFirstUse) {
    test_host host;
    // The generator elsewhere (as the program's bridge folder holds it) with its
    // answer beside it; the prompt goes to the default place, whose "external"
    // folder the character does not have.
    std::filesystem::copy_file(FAKE_GENERATOR, host.folder() + "\\fake_generator.exe");
    std::filesystem::remove_all(host.folder() + "\\external");
    host.write("config.ini", "[CONFIG]\r\nTWEETMODE=2\r\nCHATMODE=2\r\n[EXTERNAL]\r\nPROGRAM=" + host.folder() +
                                 "\\fake_generator.exe\r\nCOMMANDLINE=\"--answer Made-it\"\r\nCHARACTER=Be kind.\r\n"
                                 "OUTPUT=" +
                                 host.folder() + "\\output.txt\r\n");
    ASSERT_TRUE(host.start());
    std::string typed = "<order>TALK</order><param>Hello?</param>";
    EXPECT_EQ(test_host::result_of(host.request("<class>FUNCTION</class><order>EXECUTION</order>", typed)), "OK");
    auto talks = wait_for_talk(host);
    ASSERT_EQ(talks.size(), 1u) << "the prompt could be written";
    EXPECT_EQ(talks[0].element("script"), "Made-it\n");
    EXPECT_NE(host.read("external\\input.txt").find("Hello?"), std::string::npos);
    host.stop();
}
