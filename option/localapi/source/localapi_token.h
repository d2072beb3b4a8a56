// The local API's settings: the port and the random token that every request
// must carry, in localapi.ini of the folder where the host keeps what it
// writes (its data folder: the program folder when the user can write to it,
// else "%APPDATA%\Nivo Mascot", the same rule as the host's), section
// LOCALAPI.  The token is made on first use from the system's random generator
// and never leaves that file.  An older version kept the file in
// "%APPDATA%\NivoMascot": it is moved over, so the user keeps the token.
#pragma once

#include <string>

struct localapi_settings {
    std::string token;  // 64 hexadecimal digits
    int port = 50271;   // on 127.0.0.1 only
    std::string file;   // where they are kept
};

// Reads the settings of the host in program_folder, making and storing a
// token when there is none.  Returns 1 with a usable token, 0 when no token
// could be made or stored.
int localapi_settings_load(localapi_settings& settings, const std::string& program_folder);
// The same with the settings kept in the given file.
int localapi_settings_load_from(localapi_settings& settings, const std::string& file);
// localapi.ini in the host's data folder (see above); empty when unknown.
std::string localapi_settings_file(const std::string& program_folder);
// The same with the user's application data folder given (tests use their own).
std::string localapi_settings_file_in(const std::string& program_folder, const std::string& roaming_folder);
// Compares a presented token with the stored one in constant time.
bool localapi_token_matches(const std::string& presented, const std::string& stored);
