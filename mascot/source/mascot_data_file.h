// config.ini of the host: read once at start-up, written once at exit.
#pragma once

#include "mascot_system.h"

// The largest DELAYTIME (steps of five seconds) the settings dialog offers.
inline constexpr int delay_time_limit = 3;

// 1 on success; 0 when the program folder's path is too deep (a message box
// says so) or the file cannot be written.
int config_file_read(mascot_system* system);
int config_file_write(mascot_system* system);

// Network client list entry "%d.%d.%d.%d:%d"; false when not all five numbers read.
bool config_parse_client(const char* text, network_client* client);
