// config.ini survives a process killed while it writes: a small program
// writing the settings through the host's own code is killed at 20 moments
// (the real mascot.exe killed during its exit write is in
// settings_kill_e2e_test.cpp).  Every time the file on disk is a complete
// settings file (the new one or the last good one).
#include <gtest/gtest.h>

#include <windows.h>

#include <string>

#include "nivoapi_profile.h"
#include "program_fixture.h"
#include "settings_keys.h"

namespace {

const char* const placement_keys[] = {"MASCOT_X", "CONTROL_X", "CONTROL_Y", "SHEET_X",
                                      "SHEET_Y",  "STATUS_X",  "STATUS_Y"};

// Empty when text is a complete settings file of one generation; else what is wrong.
std::string complete_settings(const std::string& text, int* generation) {
    if (!profile_text_usable(text)) return "not a settings file (" + std::to_string(text.size()) + " bytes)";
    profile_document d = profile_parse(text);
    for (const auto& [section, key] : settings_written_keys())
        if (!profile_get(d, section, key)) return std::string("missing ") + section + "/" + key;
    *generation = profile_get_int(d, "STATUS", "MASCOT_X", -99);
    for (const char* key : placement_keys)
        if (profile_get_int(d, "STATUS", key, -99) != *generation) return std::string("mixed generations at ") + key;
    if (profile_get(d, "OPTION", "OPTION[0]").value_or("") != "keepme,1") return "the option list was lost";
    return "";
}

PROCESS_INFORMATION start_writer(const program_fixture& program) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = "\"" SETTINGS_WRITER "\" \"" + program.folder + "\"";
    CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, program.folder.c_str(), &startup,
                   &process);
    return process;
}

}  // namespace

TEST(SettingsKill, AWriterKilledAtTwentyMomentsAlwaysLeavesACompleteFile) {
    program_fixture program;
    program.write("config.ini", "[STATUS]\r\nMASCOT_X=0\r\n[OPTION]\r\nOPTION[0]=keepme,1\r\n");
    int last_seen = -1, kills_after_first_write = 0;
    for (int moment = 0; moment < 20; ++moment) {
        PROCESS_INFORMATION writer = start_writer(program);
        ASSERT_NE(writer.hProcess, nullptr);
        // A program start under Wine takes about a second: the moments are
        // counted from the writer's first complete write, spread over its
        // stream of writes (each a few milliseconds); the first kill may land
        // before it.  On a loaded machine a start can take many seconds, so
        // the wait for that first write is generous.
        for (int i = 0; moment > 0 && i < 6000 && program.read("config.ini").find("TOPMOST") == std::string::npos; ++i)
            Sleep(10);
        Sleep(static_cast<DWORD>((moment * 7) % 53));
        TerminateProcess(writer.hProcess, 9);
        WaitForSingleObject(writer.hProcess, 10000);
        CloseHandle(writer.hProcess);
        CloseHandle(writer.hThread);

        int generation = -1;
        std::string text = program.read("config.ini");
        std::string fault = complete_settings(text, &generation);
        if (moment == 0 && text.find("TOPMOST") == std::string::npos) {
            // Killed before its first write finished: the hand-made file stands.
            EXPECT_EQ(text, "[STATUS]\r\nMASCOT_X=0\r\n[OPTION]\r\nOPTION[0]=keepme,1\r\n");
            continue;
        }
        EXPECT_EQ(fault, "") << "kill " << moment;
        EXPECT_GE(generation, last_seen) << "the settings never go back to an older generation";
        if (generation > last_seen) ++kills_after_first_write;
        last_seen = generation;
    }
    // Under Wine one write (with its flush) takes tens of milliseconds, so
    // most kills land inside the writer's second write: at least one kill
    // must come after a completed write.
    EXPECT_GE(kills_after_first_write, 1) << "the kills landed among the writes";
}
