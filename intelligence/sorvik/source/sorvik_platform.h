// What the engine's portable core (the GICP dispatch, the notices, the line
// picker and the word list) needs of the system it runs in, and nothing more.
// The DLL provides it with Windows (sorvik_platform_windows.cpp and the
// generator's worker in sorvik_external.cpp); the native tests and the fuzz
// target provide it in memory (tests/portable/memory_platform.cpp).  Plain
// functions that each build links exactly once, because then the core builds
// and is fuzzed natively without windows.h and without a second way in to the
// engine's state.
//
// Messages to the host (the line to say, TALK BREAK, SYSTEM EXIT) and status
// texts go through the entries the host hands over at load, which the
// utility library keeps (gicp_setup, nivoapi_gicp.h); they need nothing here.
#pragma once

#include <ctime>
#include <string>

#include "nivoapi_profile.h"

// A text file of the character's folder read whole, a leading UTF-8
// byte-order mark dropped: "scripts/script000.xml" .. "scripts/script255.xml",
// "intelligence.txt", "document.xml".  False when there is none.
bool sorvik_read_file(const char* name, std::string& text);
// The engine's config.ini as a document (the last good copy when the file is
// broken; empty when there is none); false when it has no place.
bool sorvik_read_settings(profile_document& settings);

// The clock every time-dependent rule reads (attributes, start kind, built-in
// replace keys, the click streak).
std::time_t sorvik_now();
std::tm sorvik_local_time();

// Starts the external generator on a prompt (UTF-8); its answer reaches the
// host later as the character's line (sorvik_send_talk with these values).
// False when the previous one is still running or none could be started.
bool sorvik_external_start(const std::string& prompt_utf8, const char* information, const char* parameter,
                           const char* extra, int priority);
