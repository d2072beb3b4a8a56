// The folder the host writes into (see the header).
#include "mascot_data_folder.h"

#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "mascot_system.h"
#include "nivoapi_memory.h"
#include "nivoapi_path.h"
#include "nivoapi_string.h"

namespace {

constexpr char per_user_name[] = "Nivo Mascot";

// Makes every missing folder of a path (not the last part, a file's name).
void make_parent_folders(const char* path) {
    std::string folder = path;
    for (std::size_t at = folder.find('\\', 3); at != std::string::npos; at = folder.find('\\', at + 1))
        CreateDirectoryA(folder.substr(0, at).c_str(), nullptr);
}

// The per-user folder starts with the settings the program folder came with.
void seed_config(const char* program_folder, const char* data_folder) {
    char from[path_size], to[path_size];
    if (!path_join(from, sizeof from, {program_folder, "config.ini"}, MASCOT_UNIT) ||
        !path_join(to, sizeof to, {data_folder, "config.ini"}, MASCOT_UNIT))
        return;
    CopyFileA(from, to, TRUE);  // never over the user's own
}

}  // namespace

bool folder_can_write(const char* folder) {
    char probe[path_size];
    if (!string_format_fit(probe, sizeof probe, "%s\\~write-test-%lu.tmp", folder, GetCurrentProcessId())) return false;
    HANDLE file = CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

int data_folder_per_user(char* buffer, std::size_t size) {
    char roaming[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, roaming)))
        return 0;
    return path_join(buffer, size, {roaming, per_user_name}, MASCOT_UNIT);
}

int data_folder_choose(mascot_system* system, folder_write_check check) {
    if (check(system->program_folder)) {
        std::strcpy(system->data_folder, system->program_folder);
        return 1;
    }
    char per_user[path_size];
    if (!data_folder_per_user(per_user, sizeof per_user)) return 0;
    CreateDirectoryA(per_user, nullptr);
    if (!check(per_user)) {
        std::string why = std::string("Neither the program folder ") + system->program_folder + " nor " + per_user +
                          " can be written: settings will not be kept";
        error_log_write(why.c_str(), MASCOT_UNIT, __FILE__, __LINE__);
        std::strcpy(system->data_folder, system->program_folder);
        return 0;
    }
    std::strcpy(system->data_folder, per_user);
    seed_config(system->program_folder, per_user);
    error_log_set_folder(per_user);
    // Always written (not only when error recording is on): the user looking
    // for config.ini or the logs must learn where they went.
    std::string where = std::string("The program folder ") + system->program_folder +
                        " cannot be written: settings and logs are kept in " + per_user;
    error_log_write(where.c_str(), MASCOT_UNIT, __FILE__, __LINE__);
    return 1;
}

const char* data_folder_of(const mascot_system* system) {
    return system->data_folder[0] ? system->data_folder : system->program_folder;
}

int data_folder_path(const mascot_system* system, const char* relative, char* buffer, std::size_t size) {
    if (!path_join(buffer, size, {data_folder_of(system), relative}, MASCOT_UNIT)) return 0;
    make_parent_folders(buffer);
    return 1;
}
