// MOTION requests: a plug-in starts one of the character's motion lists.
#pragma once

#include "mascot_system.h"

int motion_execution(mascot_system* s, char** buffer, int* size);
