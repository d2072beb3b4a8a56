// SYSTEM requests: the mascot window's position, the end of the program, and
// a text put into the input box as if it had been typed and entered.
#pragma once

#include "mascot_system.h"

int system_getparam(mascot_system* s, char** buffer, int* size);
int system_setparam(mascot_system* s, char** buffer, int* size);
int system_exit(mascot_system* s, char** buffer, int* size);
int system_settext(mascot_system* s, char** buffer, int* size);
