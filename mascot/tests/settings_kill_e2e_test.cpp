// config.ini survives the real mascot.exe killed during its exit write: the
// file on disk is the last good one or the complete rewrite.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "mascot_commands.h"
#include "nivoapi_profile.h"
#include "program_fixture.h"
#include "settings_keys.h"

TEST(SettingsKill, MascotKilledDuringItsExitWriteLeavesACompleteFile) {
    program_fixture program;
    program.write_theme("test");
    program.write_character("test");
    program.write_config(test_settings());
    running_mascot mascot(program);
    ASSERT_NE(mascot.window, nullptr);
    PostMessageW(mascot.window, WM_COMMAND, mascot_command_exit_notice, 0);
    // Killed the moment its new settings file shows up, before the rename.
    const std::string fresh = program.path("config.ini.new");
    bool caught = false;
    for (int i = 0; i < 400000 && WaitForSingleObject(mascot.process.hProcess, 0) == WAIT_TIMEOUT; ++i) {
        if (GetFileAttributesA(fresh.c_str()) != INVALID_FILE_ATTRIBUTES) {
            TerminateProcess(mascot.process.hProcess, 9);
            caught = true;
            break;
        }
    }
    // Killed, or ended on its own (a second Exit ends it at once should it
    // still be waiting for a goodbye).
    mascot.exit(20000);
    std::string text = program.read("config.ini");
    profile_document d = profile_parse(text);
    EXPECT_TRUE(profile_text_usable(text));
    EXPECT_EQ(profile_get(d, "CHARACTER", "CHARACTER").value_or(""), "test");
    if (caught) {
        // The old file, or the complete rewrite by the option list's save
        // (the first of the two exit writes).
        EXPECT_NE(text.find("MASCOT_SIZE=0"), std::string::npos);
    } else {
        for (const auto& [section, key] : settings_written_keys()) EXPECT_TRUE(profile_get(d, section, key)) << key;
    }
    RecordProperty("killed_during_write", caught ? 1 : 0);
}
