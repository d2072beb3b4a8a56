// The engine's portable core in memory: a platform (sorvik_platform.h) whose
// character folder is a map of file texts, whose clock is a number (its local
// time is UTC, so that a case reads the same on every machine) and whose
// external generator only records what it was asked; and a host whose
// entries (handed to the utility library as load does) allocate through the
// tracked allocator, record every request the engine sends and answer it.
// Used by the native dispatch tests and the dispatch fuzz target.
//
// Threads: one, the caller's.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

struct memory_external_start {
    std::string prompt, information, parameter;
    int priority;
};

struct memory_platform {
    // By the names sorvik_read_file takes ("scripts/script000.xml",
    // "intelligence.txt", "document.xml"); "config.ini" is the settings.
    std::map<std::string, std::string> files;
    std::time_t now = 0;
    bool external_busy = false;  // a generator still runs: starts are refused
    std::vector<memory_external_start> external_starts;
    std::vector<std::string> requests;  // every envelope the engine sent the host
    std::vector<std::string> statuses;
    std::string break_reply = "<result>OK</result><status>HALT</status>";  // the answer to TALK BREAK
};

extern memory_platform platform;

// A fresh platform and engine (the engine's record with the DLL's default
// modes: lines from the script files, the word list, personality 2), the
// host's entries set up, the random numbers seeded.
void memory_platform_reset(std::time_t now);

// One message through the engine's dispatch as the host's communication call
// makes it: the reply envelope and the length the engine gave with it.
struct memory_reply {
    std::string text;
    int length = 0;
};
memory_reply memory_dispatch(const std::string& envelope);

// A request envelope from the mascot to the character.
std::string memory_request(const char* witchcraft, const std::string& incantation);
// A NOTICE EXECUTION request as the host sends it.
std::string memory_notice(const char* parameter, const std::string& data, const std::string& userdata = "",
                          const char* information = "NOTICE");
// A script file's text for one event: items are {attributes, line}.
std::string memory_script(const char* parameter, const std::vector<std::pair<std::string, std::string>>& items);
// Parts of an envelope: the witchcraft's text, and the first element of that
// name inside the incantation ("" when there is none).
std::string memory_witchcraft(const std::string& envelope);
std::string memory_element(const std::string& envelope, const char* name);
