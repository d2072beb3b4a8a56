// The local API's settings in the user's own settings folder
// (%APPDATA%\NivoMascot\localapi.ini, section LOCALAPI): the port and the
// random token that every request must carry.  The token is made on first use
// from the system's random generator and never leaves that file.
#pragma once

#include <string>

struct localapi_settings {
    std::string token;  // 64 hexadecimal digits
    int port = 50271;   // on 127.0.0.1 only
    std::string file;   // where they are kept
};

// Reads the settings, making and storing a token when there is none.  Returns
// 1 with a usable token, 0 when no token could be made or stored.
int localapi_settings_load(localapi_settings& settings);
// The same with the settings kept in the given file.
int localapi_settings_load_from(localapi_settings& settings, const std::string& file);
// %APPDATA%\NivoMascot\localapi.ini (the folder made when missing); empty when unknown.
std::string localapi_settings_file();
// Compares a presented token with the stored one in constant time.
bool localapi_token_matches(const std::string& presented, const std::string& stored);
