// The character engine library: open (3), start (1), stop (2), close (4).
#pragma once

#include "mascot_system.h"

enum control_kind { control_start = 1, control_stop = 2, control_open = 3, control_close = 4 };

int control_character(int kind, mascot_system* system);
// The engine's GICP entry, or none when no engine is open.
gicp_communication_entry control_character_entry(const mascot_system* system);
