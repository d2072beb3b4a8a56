#include "localapi_token.h"

#include <windows.h>
#include <bcrypt.h>
#include <shlobj.h>

#include <cstdio>

std::string localapi_settings_file() {
    wchar_t* roaming = nullptr;
    if (FAILED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &roaming))) return {};
    std::wstring folder = std::wstring(roaming) + L"\\NivoMascot";
    CoTaskMemFree(roaming);
    CreateDirectoryW(folder.c_str(), nullptr);
    std::wstring file = folder + L"\\localapi.ini";
    int n = WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string path(static_cast<std::size_t>(n > 0 ? n - 1 : 0), '\0');
    WideCharToMultiByte(CP_ACP, 0, file.c_str(), -1, path.data(), n, nullptr, nullptr);
    return path;
}

namespace {

bool is_token(const std::string& text) {
    if (text.size() != 64) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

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

int localapi_settings_load(localapi_settings& settings) {
    return localapi_settings_load_from(settings, localapi_settings_file());
}

int localapi_settings_load_from(localapi_settings& settings, const std::string& file) {
    settings.file = file;
    if (settings.file.empty()) return 0;
    const char* ini = settings.file.c_str();
    settings.port = static_cast<int>(GetPrivateProfileIntA("LOCALAPI", "PORT", settings.port, ini));
    if (settings.port < 1 || settings.port > 65535) settings.port = 50271;
    char token[128] = {};
    GetPrivateProfileStringA("LOCALAPI", "TOKEN", "", token, sizeof token, ini);
    settings.token = token;
    if (is_token(settings.token)) return 1;
    // A missing or malformed token is replaced: a short one would be guessable.
    if (!new_token(settings.token)) return 0;
    if (!WritePrivateProfileStringA("LOCALAPI", "TOKEN", settings.token.c_str(), ini)) return 0;
    char port[16];
    std::snprintf(port, sizeof port, "%d", settings.port);
    WritePrivateProfileStringA("LOCALAPI", "PORT", port, ini);
    return 1;
}

bool localapi_token_matches(const std::string& presented, const std::string& stored) {
    if (presented.size() != stored.size() || stored.empty()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < stored.size(); ++i) difference |= static_cast<unsigned char>(presented[i] ^ stored[i]);
    return difference == 0;
}
