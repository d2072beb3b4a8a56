// The character engine as a DLL: its exports, the record of what only the DLL
// has (sorvik_dll), the settings in config.ini, and the checks at load.  The
// engine's own state and rules are portable (sorvik_engine.h); the DLL
// provides what they need of Windows (sorvik_platform.h).
//
// Threads: the host calls load, communication and configuration on its
// user-interface thread, one at a time; everything here belongs to that
// thread, except what the external worker reads (see sorvik_external.h).
#pragma once

#include <windows.h>

#include "nivoapi_gicp.h"
#include "sorvik_engine.h"

struct sorvik_dll_state {
    HMODULE module = nullptr;  // this DLL: its resources, and the worker's reference
    char folder[260] = {};     // the character folder (system code page), where the DLL lies
    HANDLE worker = nullptr;   // the external generator's worker thread, while one ran
    int dialog_open = 0;       // the property sheet is shown
    // The file dialogs' last chosen filters, while the engine is loaded.
    DWORD open_filter = 1, save_filter = 1;
};

extern sorvik_dll_state sorvik_dll;

// Where the engine's settings live: "<folder>\config.ini"; 0 when the path does not fit.
int sorvik_config_path(char* buffer, std::size_t size);
// Reads config.ini; a broken one (empty, NUL bytes, no section) goes to the
// error log with what was read in its place.
void sorvik_settings_read();
void sorvik_settings_write();

// Checks at load (module sorvik_check): each broken file is written to the
// error log with what is wrong with it.
// The script files: each one cut off or not a script file, with what it lacks.
void sorvik_script_files_check();
// intelligence.txt: not text (its words would answer nothing sensible).
void sorvik_word_list_check();

extern "C" {
__declspec(dllexport) int load(int type, const char* folder, int reserved, gicp_malloc_entry allocate,
                               gicp_free_entry free_entry, gicp_communication_entry communicate,
                               gicp_status_entry status);
__declspec(dllexport) int communication(char** message, int* length);
__declspec(dllexport) int configuration(HWND parent, WORD language);
#ifdef SORVIK_TESTING
// Test seam: a fixed clock (seconds since 1970), or -1 for the real one.
__declspec(dllexport) void sorvik_clock_override(long long seconds);
#endif
}
