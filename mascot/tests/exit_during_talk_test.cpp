// Exit while a talk is held on screen by a huge wait: the real mascot.exe
// under Wine ends within a generous bound (the waits, even cut to their
// bound, would last minutes at the slowest pace), after the goodbye started,
// and leaves a complete config.ini with this run's settings.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "nivoapi_profile.h"
#include "program_fixture.h"

namespace {

std::string script_file(const char* parameter, const char* line) {
    return std::string("<sorvik><event><information>NOTICE</information><parameter>") + parameter +
           "</parameter></event><items><item no=\"1\"><attribute>NORMAL</attribute><script>" + line +
           "</script></item></items></sorvik>";
}

bool talk_window_shown() {
    HWND talk = FindWindowA("TalkWindowClass", nullptr);
    return talk && IsWindowVisible(talk);
}

}  // namespace

TEST(ExitDuringTalk, ExitEndsATalkHeldByAHugeWaitAndWritesTheSettings) {
    program_fixture program;
    program.write_theme("test");
    program.write_character("test");
    // The greeting and the goodbye each wait 2^31-1 ticks in the middle.
    program.write("character\\test\\scripts\\script000.xml", script_file("START", "Hello\\w[2147483647] never shown"));
    program.write("character\\test\\scripts\\script001.xml", script_file("EXIT", "Bye\\w[2147483647] never shown"));
    // DMTIME 1 is the slowest reveal pace (100 ms a tick): a bounded wait
    // alone is a minute.
    program.write_config(test_settings({{"CONFIG/DMTIME", "1"}, {"CONFIG/GICPLOG", "1"}, {"CONFIG/TALKWINDOW", "1"}}));
    running_mascot mascot(program, 60000);
    ASSERT_NE(mascot.window, nullptr);
    for (int i = 0;
         i < 300 && !(talk_window_shown() && program.read("gicp.log").find("Hello\\w[") != std::string::npos); ++i)
        pump_messages(100);
    ASSERT_TRUE(talk_window_shown()) << "the greeting is on screen";
    pump_messages(1000);  // well inside its wait

    DWORD asked = GetTickCount();
    // The menu's Exit, once.  It waits for the goodbye at most 20 s; on a
    // loaded machine the end may take a while longer, never the minutes of
    // the waits.
    EXPECT_TRUE(mascot.exit(50000)) << "Exit ends the program while talks wait";
    DWORD took = GetTickCount() - asked;
    EXPECT_LT(took, 50000u);

    std::string log = program.read("gicp.log");
    std::size_t greeting = log.find("Hello\\w["), goodbye = log.find("Bye\\w[");
    ASSERT_NE(greeting, std::string::npos) << log;
    EXPECT_NE(goodbye, std::string::npos) << "the goodbye started after the greeting was ended:\n" << log;
    EXPECT_GT(goodbye, greeting);

    std::string config = program.read("config.ini");
    EXPECT_TRUE(profile_text_usable(config)) << config;
    profile_document d = profile_parse(config);
    EXPECT_EQ(profile_get(d, "CHARACTER", "CHARACTER").value_or(""), "test");
    EXPECT_EQ(profile_get(d, "CONFIG", "DMTIME").value_or(""), "1");
    EXPECT_NE(profile_get(d, "STATUS", "MASCOT_X").value_or("-1"), "-1") << "the placed window's position is saved";
    profile_document usage = profile_parse(program.read("character\\test\\config.ini"));
    EXPECT_EQ(profile_get(usage, "COUNT", "COUNT").value_or(""), "1") << "the usage record is written at exit";
}
