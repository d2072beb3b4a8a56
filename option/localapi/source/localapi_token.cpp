/*
 * Chooses where localapi.ini lives and loads the port and token from it. The file goes in the
 * program folder when a file can be created there, and otherwise in a folder under the roaming
 * application data folder. A file found in the older roaming folder is moved over when none is in
 * place yet. A missing or malformed token is replaced with 64 random lowercase hex digits and
 * written back. Tokens are compared over their full length, with no early exit on the first
 * differing byte.
 */
#include "localapi_token.h"

#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

#include <cstdio>

namespace {

// Converts using the ANSI code page. n counts the terminator, so an n of 1 or less gives an empty
// string.
std::wstring wide(const std::string& text) {
    int n = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, out.data(), n);
    return out;
}

std::string narrow(const std::wstring& text) {
    int n = WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, text.c_str(), -1, out.data(), n, nullptr, nullptr);
    return out;
}

// Returns an empty string when the folder cannot be found. KF_FLAG_CREATE asks for the folder to
// be created if it is missing.
std::wstring roaming_folder() {
    wchar_t* roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming))) return {};
    std::wstring folder = roaming;
    CoTaskMemFree(roaming);
    return folder;
}

// The host's test of its program folder: a file can be made there.
bool can_write(const std::wstring& folder) {
    // The process id keeps two running processes from using the same probe name. Because of
    // CREATE_NEW, an existing file of that name makes the test fail. DELETE_ON_CLOSE removes the
    // probe when it is closed.
    std::wstring probe = folder + L"\\~write-test-" + std::to_wstring(GetCurrentProcessId()) + L".tmp";
    HANDLE file = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

// Only exactly 64 lowercase hex digits pass, so uppercase digits count as malformed.
bool is_token(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// 32 bytes at two digits each give 64 characters, so a token made here always passes is_token.
bool new_token(std::string& token) {
    unsigned char bytes[32];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof bytes, BCRYPT_USE_SYSTEM_PREFERRED_RNG))) return false;
    token.clear();
    char digits[3];
    for (unsigned char b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        token += digits;
    }
    return true;
}

}  // namespace

std::string localapi_settings_file(const std::string& program_folder) {
    return localapi_settings_file_in(program_folder, narrow(roaming_folder()));
}

std::string localapi_settings_file_in(const std::string& program_folder, const std::string& roaming_folder) {
    std::wstring program = wide(program_folder), data, roaming = wide(roaming_folder);
    if (!program.empty() && can_write(program)) {
        data = program;
    } else {
        // With neither folder usable, the empty name makes loading return 0.
        if (roaming.empty()) return {};
        data = roaming + L"\\Nivo Mascot";
        // The result is not checked, because the folder may already exist.
        CreateDirectoryW(data.c_str(), nullptr);
    }
    std::wstring file = data + L"\\localapi.ini";
    // The older place: moved over (never over a file already here).
    if (!roaming.empty() && GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES) {
        std::wstring old_folder = roaming + L"\\NivoMascot", old_file = old_folder + L"\\localapi.ini";
        if (GetFileAttributesW(old_file.c_str()) != INVALID_FILE_ATTRIBUTES &&
            MoveFileExW(old_file.c_str(), file.c_str(), MOVEFILE_COPY_ALLOWED))
            RemoveDirectoryW(old_folder.c_str());  // only when nothing else is in it
    }
    return narrow(file);
}

int localapi_settings_load(localapi_settings& settings, const std::string& program_folder) {
    return localapi_settings_load_from(settings, localapi_settings_file(program_folder));
}

int localapi_settings_load_from(localapi_settings& settings, const std::string& file) {
    settings.file = file;
    if (settings.file.empty()) return 0;
    const char* ini = settings.file.c_str();
    // The port already in settings is the default. A value outside 1 to 65535 is replaced.
    settings.port = static_cast<int>(GetPrivateProfileIntA("LOCALAPI", "PORT", settings.port, ini));
    if (settings.port < 1 || settings.port > 65535) settings.port = 50271;
    // A value of 128 characters or more is cut to 127, fails is_token, and is replaced.
    char token[128] = {};
    GetPrivateProfileStringA("LOCALAPI", "TOKEN", "", token, sizeof token, ini);
    settings.token = token;
    if (is_token(settings.token)) return 1;
    // A missing or malformed token is replaced: a short one would be guessable.
    if (!new_token(settings.token)) return 0;
    // Failing to store the token returns 0. The port is written as well, but a failure to write it
    // is ignored.
    if (!WritePrivateProfileStringA("LOCALAPI", "TOKEN", settings.token.c_str(), ini)) return 0;
    char port[16];
    std::snprintf(port, sizeof port, "%d", settings.port);
    WritePrivateProfileStringA("LOCALAPI", "PORT", port, ini);
    return 1;
}

bool localapi_token_matches(const std::string& presented, const std::string& stored) {
    // A length mismatch fails at once, and an empty stored token never matches, even an empty one
    // presented.
    if (presented.size() != stored.size() || stored.empty()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) difference |= static_cast<unsigned char>(presented[i] ^ stored[i]);
    return difference == 0;
}
