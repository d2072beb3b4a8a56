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
    std::string messages_file;         // the same exchange in parts (JSON), when the engine wrote one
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
// Takes the exchange files the engine names in the environment variables
// NIVO_EXTERNAL_INPUT, NIVO_EXTERNAL_OUTPUT and NIVO_EXTERNAL_MESSAGES (given
// by lookup: the value, or empty when unset).  The engine's word beats the
// settings file (it reads the answer where it said); the command line beats both.
void bridge_settings_read_environment(bridge_settings& settings, std::string (*lookup)(const char* name));
// Applies --input, --output, --messages, --preset, --endpoint, --model, --key, --timeout,
// --system and --settings (a further file read at that point).  Returns 1.
int bridge_settings_read_arguments(bridge_settings& settings, const std::vector<std::string>& arguments);
// Fills what is still empty from the preset; makes the endpoint a full
// chat-completions address; keeps the timeout within 1 s to 1 h.
void bridge_settings_complete(bridge_settings& settings);
