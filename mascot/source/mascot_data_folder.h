// Where the host keeps what it writes: config.ini, the characters' usage
// records, error.log and gicp.log.
//
// A program folder the user can write to is used as it is (a portable copy on
// a stick, or an installation in the user's own programs folder).  Installed
// where only administrators may write (Program Files) the host uses a folder of
// the same layout under the user's application data, "%APPDATA%\Nivo Mascot",
// and starts it from the program folder's config.ini when it has none yet.
#pragma once

#include <cstddef>

struct mascot_system;

// Whether the host can create files in a folder.  Replaceable for tests:
// they run with rights that can write anywhere.
using folder_write_check = bool (*)(const char* folder);
bool folder_can_write(const char* folder);

// Sets system->data_folder: the program folder when check says it is
// writable, else the per-user folder (made when missing).  The choice is
// told in error.log when it is the per-user folder, and error.log is moved
// there.  Returns 1, or 0 when neither folder can be used.
int data_folder_choose(mascot_system* system, folder_write_check check = folder_can_write);
// The per-user folder, "%APPDATA%\Nivo Mascot"; 0 when it has no path.
int data_folder_per_user(char* buffer, std::size_t size);
// The data folder, or the program folder before one was chosen.
const char* data_folder_of(const mascot_system* system);
// A path under the data folder, its parent folders made; 0 when too deep.
int data_folder_path(const mascot_system* system, const char* relative, char* buffer, std::size_t size);
