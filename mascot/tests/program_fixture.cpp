/*
 * Builds a throwaway program folder for each fixture, holding a copy of mascot.exe and two
 * language files, and writes into it settings, themes and characters from the starter content. It
 * then starts the program with that folder as its working directory. running_mascot ties one
 * started process to its own lifetime: the constructor starts it and waits for the visible mascot
 * window, and the destructor posts the exit command and waits, ending the process by force when
 * the time runs out. Content and config.ini must be written before start, which reads them.
 * Further helpers set the desktop DPI value and run a single test of this executable in a child
 * process.
 */
#include "program_fixture.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "mascot_commands.h"
#include "starter_content.h"

namespace fs = std::filesystem;

program_fixture::program_fixture() {
    // The process id and a counter that rises with each fixture keep folders apart across
    // concurrent test processes and across fixtures in one run: nivo_program_1234_0, then _1.
    static int counter = 0;
    folder = (fs::temp_directory_path() /
              ("nivo_program_" + std::to_string(GetCurrentProcessId()) + "_" + std::to_string(counter++)))
                 .string();
    // Removes whatever a folder of the same name left behind before the copies are made.
    fs::remove_all(folder);
    fs::create_directories(folder + "\\language");
    fs::copy_file(MASCOT_EXE, folder + "\\mascot.exe");
    for (const char* file : {"english.xml", "japanese.xml"})
        fs::copy_file(std::string(LANGUAGE_DIR) + "/" + file, folder + "\\language\\" + file);
}

program_fixture::~program_fixture() {
    std::error_code ec;
    // The program may still hold files while it closes, so removal is tried up to 20 times with
    // 100 ms between failures, about 2 s in all, stopping as soon as the folder is gone.
    for (int i = 0; i < 20 && fs::exists(folder, ec); ++i) {
        fs::remove_all(folder, ec);
        if (ec) Sleep(100);
    }
}

void program_fixture::write(const std::string& relative, const std::string& content) const {
    fs::create_directories(fs::path(path(relative)).parent_path());
    // Binary mode writes the bytes as given, without turning \n into \r\n.
    std::ofstream(path(relative), std::ios::binary) << content;
}

std::string program_fixture::read(const std::string& relative) const {
    std::ifstream in(path(relative), std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

bool program_fixture::exists(const std::string& relative) const { return fs::exists(path(relative)); }

void program_fixture::write_theme(const std::string& name, bool with_ok) const {
    starter::write_theme(folder, name, with_ok);
}

void program_fixture::write_character(const std::string& name) const {
    starter::write_character(folder, name);
    // The DLL is copied in after the starter content has made the character's folder.
    fs::copy_file(SORVIK_DLL, path("character\\" + name + "\\character.dll"));
}

std::map<std::string, std::string> test_settings(const std::map<std::string, std::string>& extra) {
    std::map<std::string, std::string> keys = {{"CHARACTER/CHARACTER", "test"},    {"THEME/THEME", "test"},
                                               {"CONFIG/LANGUAGE", "english.xml"}, {"CONFIG/MASCOT_SIZE", "0"},
                                               {"STATUS/CONTROLWINDOW", "0"},      {"STATUS/STATUSWINDOW", "0"},
                                               {"CONFIG/ANTIALIASINGSIZE", "1"}};
    // Keys given in extra replace the defaults of the same name, and new ones are added.
    for (const auto& [name, value] : extra) keys[name] = value;
    return keys;
}

void program_fixture::write_config(const std::map<std::string, std::string>& keys) const {
    for (const auto& [name, value] : keys) {
        // "SECTION/NAME" is split at the first slash. A name without a slash gets npos, and npos +
        // 1 wraps to 0, so the whole name serves as both section and key.
        std::size_t slash = name.find('/');
        WritePrivateProfileStringA(name.substr(0, slash).c_str(), name.substr(slash + 1).c_str(), value.c_str(),
                                   path("config.ini").c_str());
    }
}

PROCESS_INFORMATION program_fixture::start() const {
    // A mascot window still closing from an earlier test would make this one
    // the second instance, which ends at once.
    for (int i = 0; i < 100 && FindWindowA("NivoMascotSystem", nullptr); ++i) Sleep(100);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::string command = "\"" + path("mascot.exe") + "\"";
    // On failure, process stays zeroed, and callers take a null hProcess to mean it was not
    // started.
    CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process);
    return process;
}

HWND wait_for_mascot_window(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 50) {
        HWND window = FindWindowA("NivoMascotSystem", nullptr);
        // A window that exists but is not yet visible does not count.
        if (window && IsWindowVisible(window)) return window;
        Sleep(50);
    }
    return nullptr;
}

bool wait_for_exit(const PROCESS_INFORMATION& process, DWORD milliseconds) {
    if (!process.hProcess) return false;
    bool ended = WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0;
    // Both handles are closed either way, so the PROCESS_INFORMATION must not be used again, and
    // end_with clears it at once.
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return ended;
}

void pump_messages(DWORD milliseconds) {
    for (DWORD waited = 0; waited < milliseconds; waited += 10) {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        Sleep(10);
    }
}

running_mascot::running_mascot(const program_fixture& program, DWORD wait_milliseconds) {
    process = program.start();
    // window stays null when the process didn't start or its window wasn't visible in time.
    if (process.hProcess) window = wait_for_mascot_window(wait_milliseconds);
}

running_mascot::~running_mascot() {
    if (process.hProcess) exit();
}

bool running_mascot::exit(DWORD milliseconds) { return end_with(mascot_command_exit_notice, milliseconds); }

bool running_mascot::end_with(UINT command, DWORD milliseconds) {
    if (!process.hProcess) return false;
    // The command goes to whichever mascot window exists. If none does, the wait below runs its
    // full time and then ends the process by force.
    if (HWND still = FindWindowA("NivoMascotSystem", nullptr)) PostMessageW(still, WM_COMMAND, command, 0);
    bool ended = wait_for_exit(process, milliseconds);
    process = {};
    return ended;
}

DWORD system_dpi_set(DWORD dpi) {
    HKEY desktop;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, L"Control Panel\\Desktop", 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                        &desktop, nullptr) != ERROR_SUCCESS)
        return 0;
    // Returns the earlier value, or 0 when there was none. Passing 0 deletes the value, so handing
    // the returned value back restores the earlier state.
    DWORD previous = 0, size = sizeof previous;
    if (RegQueryValueExW(desktop, L"LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&previous), &size) !=
        ERROR_SUCCESS)
        previous = 0;
    if (dpi) RegSetValueExW(desktop, L"LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    else RegDeleteValueW(desktop, L"LogPixels");
    RegCloseKey(desktop);
    return previous;
}

DWORD run_test_in_new_process(const char* test, const char* variable, const char* value) {
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string command = std::string("\"") + self + "\" --gtest_filter=" + test;
    // The variable is set only around CreateProcessA, so the child inherits it while this process
    // does not keep it.
    SetEnvironmentVariableA(variable, value);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    BOOL started =
        CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process);
    SetEnvironmentVariableA(variable, nullptr);
    if (!started) return 1000;
    // Exit codes: 1000 means not started, 1002 means ended by force after 120 s, and 1001 is left
    // if the exit code can't be read.
    DWORD code = 1001;
    if (WaitForSingleObject(process.hProcess, 120000) == WAIT_OBJECT_0) GetExitCodeProcess(process.hProcess, &code);
    else TerminateProcess(process.hProcess, 1002);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}
