// The host's table of classes and orders, and its own function CONTROL
// (EXIT, STANDBY, WAKEUP) with the function list that offers it.
#pragma once

#include "mascot_system.h"

int gicp_mascot(mascot_system* s, char** buffer, int* size);
