// The release installer as a user runs it: a silent per-user install into a
// temporary user profile, the installed program started and ended through
// its menu's Exit, and a silent uninstall that keeps the user's settings or,
// when told to, removes them.
#include <gtest/gtest.h>

#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mascot_commands.h"

namespace fs = std::filesystem;

namespace {

const wchar_t shell_folders_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
const wchar_t uninstall_key[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\NivoMascot";

// The user's folders that a per-user installation writes to, pointed into a
// fresh profile folder for the test (as folder redirection does), and put
// back afterwards.
struct temporary_profile {
    fs::path root;
    struct saved_value {
        std::wstring name;
        DWORD type = 0;
        std::vector<BYTE> data;
        bool existed = false;
    };
    std::vector<saved_value> saved;

    temporary_profile() {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        root = fs::path(temp) / (L"nivo-profile-" + std::to_wstring(GetCurrentProcessId()));
        std::error_code ec;
        fs::remove_all(root, ec);
        redirect(L"Local AppData", root / L"AppData" / L"Local");
        redirect(L"AppData", root / L"AppData" / L"Roaming");
        redirect(L"Start Menu", root / L"Start Menu");
        redirect(L"Programs", root / L"Start Menu" / L"Programs");
    }
    ~temporary_profile() {
        HKEY key;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, shell_folders_key, 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
            for (const saved_value& v : saved) {
                if (v.existed)
                    RegSetValueExW(key, v.name.c_str(), 0, v.type, v.data.data(), static_cast<DWORD>(v.data.size()));
                else RegDeleteValueW(key, v.name.c_str());
            }
            RegCloseKey(key);
        }
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    void redirect(const wchar_t* name, const fs::path& folder) {
        fs::create_directories(folder);
        HKEY key;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, shell_folders_key, 0, nullptr, 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                            nullptr, &key, nullptr) != ERROR_SUCCESS)
            return;
        saved_value v;
        v.name = name;
        DWORD size = 0;
        if (RegQueryValueExW(key, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
            v.data.resize(size);
            v.existed = RegQueryValueExW(key, name, nullptr, &v.type, v.data.data(), &size) == ERROR_SUCCESS;
        }
        saved.push_back(v);
        std::wstring text = folder.wstring();
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
    }
};

// Starts a program and waits for its end; its exit code, or -1.
long run_and_wait(const std::wstring& command, const fs::path& folder, DWORD milliseconds) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = command;
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup, &process))
        return -1;
    DWORD code = static_cast<DWORD>(-1);
    if (WaitForSingleObject(process.hProcess, milliseconds) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<long>(code);
}

std::wstring registry_text(HKEY root, const wchar_t* key, const wchar_t* name) {
    wchar_t buffer[512] = {};
    DWORD size = sizeof buffer;
    if (RegGetValueW(root, key, name, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS) return L"(none)";
    return buffer;
}

template <class Condition>
bool within(DWORD milliseconds, Condition condition) {
    for (DWORD waited = 0; waited < milliseconds; waited += 200) {
        if (condition()) return true;
        Sleep(200);
    }
    return condition();
}

HWND visible_mascot_window() {
    HWND window = FindWindowA("NivoMascotSystem", nullptr);
    return window && IsWindowVisible(window) ? window : nullptr;
}

void write_file(const fs::path& file, const char* text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// Where the installer puts things in the temporary profile.
struct installation {
    fs::path programs, menu, roaming;
    explicit installation(const temporary_profile& profile)
        : programs(profile.root / L"AppData" / L"Local" / L"Programs" / L"Nivo Mascot"),
          menu(profile.root / L"Start Menu" / L"Programs" / L"Nivo Mascot"),
          roaming(profile.root / L"AppData" / L"Roaming") {}

    // What the program and its options write for the user: settings, usage
    // records, logs, and the per-user folders (the program's data folder
    // when its own is read-only, the local API's token).
    std::vector<fs::path> users_files() const {
        return {programs / L"config.ini",
                programs / L"config.ini.bak",
                programs / L"error.log",
                programs / L"gicp.log",
                programs / L"character" / L"corvelle" / L"config.ini",
                roaming / L"Nivo Mascot" / L"config.ini",
                roaming / L"NivoMascot" / L"localapi.ini"};
    }
};

long install_silently() {
    fs::path setup = fs::absolute(RELEASE_SETUP);
    return run_and_wait(L"\"" + setup.wstring() + L"\" /S", setup.parent_path(), 180000);
}

// A silent uninstall with the switches, awaited until the program's files
// and folders, its Start-menu entry and its registration have gone.
void uninstall_and_expect_the_program_gone(const installation& installed, const std::wstring& switches) {
    fs::path uninstaller = installed.programs / L"uninstall.exe";
    ASSERT_EQ(run_and_wait(L"\"" + uninstaller.wstring() + L"\" " + switches, installed.programs, 60000), 0);
    // The uninstaller runs on from a copy of itself, so that it can delete the original.
    EXPECT_TRUE(within(60000, [&] { return !fs::exists(uninstaller); })) << "the uninstaller removes itself";
    EXPECT_TRUE(within(10000, [&] { return !fs::exists(installed.programs / L"mascot.exe"); }));
    // The folders go last, a moment after the files.
    EXPECT_TRUE(within(30000, [&] { return !fs::exists(installed.programs / L"language"); }));
    EXPECT_TRUE(within(10000, [&] { return !fs::exists(installed.programs / L"character" / L"corvelle" / L"model"); }));
    EXPECT_FALSE(fs::exists(installed.programs / L"character" / L"corvelle" / L"character.dll"));
    EXPECT_FALSE(fs::exists(installed.menu)) << "the Start-menu entry goes";
    EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayName"), L"(none)");
}

}  // namespace

TEST(Installer, InstallsForTheUserRunsEndsAndUninstalls) {
    ASSERT_TRUE(fs::exists(RELEASE_SETUP)) << RELEASE_SETUP;
    ASSERT_TRUE(fs::exists(RELEASE_ZIP)) << "the build makes the zip beside the installer";
    temporary_profile profile;
    installation installed(profile);
    const fs::path& programs = installed.programs;

    // Silent, with the user's rights only (the installer asks for no more).
    ASSERT_EQ(install_silently(), 0);
    EXPECT_TRUE(fs::exists(programs / L"mascot.exe")) << "installed under the user's programs folder";
    EXPECT_TRUE(fs::exists(programs / L"language" / L"english.xml"));
    EXPECT_TRUE(fs::exists(programs / L"character" / L"corvelle" / L"character.dll"));
    EXPECT_TRUE(fs::exists(programs / L"uninstall.exe"));
    EXPECT_TRUE(fs::exists(installed.menu / L"Nivo Mascot.lnk")) << "a Start-menu entry";
    EXPECT_FALSE(fs::exists(programs / L"config.ini")) << "the program starts from its defaults";
    EXPECT_EQ(registry_text(HKEY_CURRENT_USER, uninstall_key, L"DisplayVersion"), std::wstring(L"" RELEASE_VERSION));
    EXPECT_EQ(fs::path(registry_text(HKEY_CURRENT_USER, uninstall_key, L"InstallLocation")), programs);
    EXPECT_EQ(registry_text(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run", L"NivoMascot"),
              L"(none)")
        << "starting with Windows is the user's choice, off unless chosen";

    // The installed program runs and ends through its menu's Exit, writing
    // its settings into its own (the user's) folder.
    ASSERT_TRUE(within(10000, [] { return FindWindowA("NivoMascotSystem", nullptr) == nullptr; }));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    std::wstring line = L"\"" + (programs / L"mascot.exe").wstring() + L"\"";
    ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, programs.c_str(), &startup,
                               &process));
    HWND window = nullptr;
    EXPECT_TRUE(within(60000, [&] { return (window = visible_mascot_window()) != nullptr; })) << "the character shows";
    if (window) PostMessageW(window, WM_COMMAND, mascot_command_exit_notice, 0);  // the menu's Exit
    bool ended = WaitForSingleObject(process.hProcess, 60000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(process.hProcess, 1);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    EXPECT_TRUE(ended) << "Exit ends the program";
    EXPECT_TRUE(fs::exists(programs / L"config.ini")) << "the settings are written on the way out";

    // Silent uninstall: the program, its entries and its registration go; the
    // user's settings are kept (the question's answer when nobody is asked).
    for (const fs::path& file : installed.users_files())
        if (!fs::exists(file)) write_file(file, "[CONFIG]\r\n");
    std::string settings = [&] {
        std::ifstream in(programs / L"config.ini", std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    uninstall_and_expect_the_program_gone(installed, L"/S");
    for (const fs::path& file : installed.users_files())
        EXPECT_TRUE(fs::exists(file)) << file.string() << ": the user's files stay unless they choose otherwise";
    std::ifstream kept(programs / L"config.ini", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), settings) << "config.ini as the program left it";
}

// The other answer, given to a silent uninstall by its switch: the user's
// settings, records, logs and per-user folders go with the program, and
// nothing is left of the installation folder.
TEST(Installer, UninstallingWithRemoveSettingsTakesTheUsersFilesToo) {
    ASSERT_TRUE(fs::exists(RELEASE_SETUP)) << RELEASE_SETUP;
    temporary_profile profile;
    installation installed(profile);
    ASSERT_EQ(install_silently(), 0);
    ASSERT_TRUE(fs::exists(installed.programs / L"mascot.exe"));
    // As the program and its options leave them after some use.
    for (const fs::path& file : installed.users_files()) write_file(file, "[CONFIG]\r\n");
    uninstall_and_expect_the_program_gone(installed, L"/S /REMOVESETTINGS");
    for (const fs::path& file : installed.users_files())
        EXPECT_FALSE(fs::exists(file)) << file.string() << ": removed as asked";
    EXPECT_FALSE(fs::exists(installed.roaming / L"Nivo Mascot")) << "the per-user folders go whole";
    EXPECT_FALSE(fs::exists(installed.roaming / L"NivoMascot"));
    EXPECT_TRUE(within(10000, [&] { return !fs::exists(installed.programs); }))
        << "nothing is left of the installation";
}
