// The bridge's settings: where the exchange files are, which chat-completions
// server to ask, with which model, key, time limit and system prompt.  Read
// from nivobridge.ini beside the program, then from the command line (which
// wins), so that the engine's COMMANDLINE setting can carry them too.
#pragma once

#include <string>
#include <vector>

struct bridge_settings {
    std::string input_file;            // the prompt the engine wrote (UTF-8)
    std::string output_file;           // where the first line of the answer goes
    std::string preset;                // ollama, llamacpp, lmstudio or openai: fills endpoint and model
    std::string endpoint;              // full chat-completions address, or a base ending in /v1
    std::string model;                 // sent as "model" when not empty
    std::string key;                   // sent as "Authorization: Bearer"; never logged
    std::string system_prompt;         // sent as a system message when not empty
    int timeout_seconds = 60;          // the whole run, connection to last byte
    std::vector<std::string> ignored;  // command-line words the bridge does not know
};

struct bridge_preset {
    const char* name;
    const char* endpoint;
    const char* model;
};

// The known local servers and one hosted service; the first is the default.
const std::vector<bridge_preset>& bridge_presets();

// Reads "KEY=value" lines of the [BRIDGE] section of a UTF-8 file into the
// settings (a missing file changes nothing).  Returns 1 when the file was read.
int bridge_settings_read_file(bridge_settings& settings, const std::string& path);
// Applies --input, --output, --preset, --endpoint, --model, --key, --timeout,
// --system and --settings (a further file read at that point).  Returns 1.
int bridge_settings_read_arguments(bridge_settings& settings, const std::vector<std::string>& arguments);
// Fills what is still empty from the preset; makes the endpoint a full
// chat-completions address; keeps the timeout within 1 s to 1 h.
void bridge_settings_complete(bridge_settings& settings);
