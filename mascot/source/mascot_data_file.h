// config.ini of the host: read once at start-up, written once at exit.
#pragma once

#include "mascot_system.h"

// The largest DELAYTIME (steps of five seconds) the settings dialog offers.
inline constexpr int delay_time_limit = 3;

enum config_kind { config_read = 1, config_write = 2 };

// 1 on success; 0 when the program folder's path is too deep (a message box
// says so) or for an unknown kind.
int config_file(int kind, mascot_system* system);

// Network client list entry "%d.%d.%d.%d:%d"; false when not all five numbers read.
bool config_parse_client(const char* text, network_client* client);
