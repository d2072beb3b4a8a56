// A temporary program folder for the host: mascot.exe and the language files
// copied in, a test theme and a test character written by the fixture (the
// real character.dll as its engine, a small model that moves), config.ini.
#pragma once

#include <windows.h>

#include <map>
#include <string>

// The settings most program tests start from: the test character and theme in
// English, the smallest window, no console or status window, one sample.  The
// extra keys are added to them or replace them.
std::map<std::string, std::string> test_settings(const std::map<std::string, std::string>& extra = {});

struct program_fixture {
    program_fixture();
    ~program_fixture();
    program_fixture(const program_fixture&) = delete;
    program_fixture& operator=(const program_fixture&) = delete;

    std::string folder;
    std::string path(const std::string& relative) const { return folder + "\\" + relative; }
    void write(const std::string& relative, const std::string& content) const;
    std::string read(const std::string& relative) const;
    bool exists(const std::string& relative) const;

    void write_theme(const std::string& name, bool with_ok = true) const;
    void write_character(const std::string& name) const;
    void write_config(const std::map<std::string, std::string>& keys) const;  // "SECTION/KEY" -> value

    // Starts mascot.exe from the folder.
    PROCESS_INFORMATION start() const;
};

// mascot.exe started from a program folder, its mascot window awaited.  A test
// ends it through the exit path users take (the menu's Exit) and checks that
// it ended; a test that stops early ends it here, so that the next test's
// start is not taken for a second instance.
struct running_mascot {
    explicit running_mascot(const program_fixture& program, DWORD wait_milliseconds = 30000);
    ~running_mascot();
    running_mascot(const running_mascot&) = delete;
    running_mascot& operator=(const running_mascot&) = delete;

    PROCESS_INFORMATION process{};
    HWND window = nullptr;  // the visible mascot window; null when none came

    // Sends the menu's Exit; true when the program ended within the time.
    bool exit(DWORD milliseconds = 20000);
    // Ends it with another of the mascot window's commands (e.g. the
    // immediate end); true when it ended within the time.
    bool end_with(UINT command, DWORD milliseconds = 20000);
};

// Waits until the host's mascot window exists and is visible (or gives up).
HWND wait_for_mascot_window(DWORD milliseconds);
// True when the process ended within the time.
bool wait_for_exit(const PROCESS_INFORMATION& process, DWORD milliseconds);
// Dispatches this thread's messages for the time (windows the test made in
// this process live on them).
void pump_messages(DWORD milliseconds);

// The screen's DPI as users set it ("Control Panel\Desktop", LogPixels), read
// by every program when it starts; 0 removes the value.  Returns the previous
// value (0: none).
DWORD system_dpi_set(DWORD dpi);
// Set in a test's run in a new process to the DPI it was started with.
constexpr char system_dpi_variable[] = "NIVO_TEST_SYSTEM_DPI";
// Runs one test of this test program in a new process (which reads the
// registry afresh) with an environment variable set; its exit code.
DWORD run_test_in_new_process(const char* test, const char* variable, const char* value);
