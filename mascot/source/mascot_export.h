// The host's four entry points, handed to every plug-in through its load and
// to the host's own GICP library.  Their signatures are the plug-in ABI (see
// docs/plugin-abi.md).
#pragma once

#include <windows.h>

#include "nivoapi_gicp.h"

struct mascot_system;
// The state record the entries serve (nullptr: none, calls are refused).  Set
// by the core before any plug-in is loaded and cleared after the last is gone.
void mascot_export_attach(mascot_system* system);
// Runs a GICP call carried over from another thread (the mascot window's handler).
void mascot_run_carried_call(mascot_system* system, LPARAM call);
// Called when the character engine stops: a call from the engine's thread that
// was carried over before, and runs after (a late answer of the old
// character), is refused instead of reaching the next character.
void mascot_engine_session_end();

extern "C" {
__declspec(dllexport) void* memory_malloci(int size, const char* unit, const char* file, int line);
__declspec(dllexport) int memory_freei(void* block, const char* unit, const char* file, int line);
__declspec(dllexport) int communication(char** buffer, int* size);
__declspec(dllexport) int status(const char* text);
}
