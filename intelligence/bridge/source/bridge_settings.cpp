/*
 * Fills one bridge_settings from three sources: the [BRIDGE] section of a file, the exchange files
 * named in the environment, and command-line words. The file and the command line go through
 * apply, so whichever source is read later overwrites a value. bridge_settings_complete must come
 * last: it fills only fields still empty from a preset and rewrites the endpoint into a full
 * chat-completions address.
 */
#include "bridge_settings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

std::string trim(const std::string& text) {
    std::size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return {};
    std::size_t end = text.find_last_not_of(" \t\r\n");
    return text.substr(begin, end - begin + 1);
}

std::string upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A value may be written in double quotes to keep blanks at its ends.
std::string unquote(const std::string& value) {
    // Quotes come off only as a pair at both ends, after trimming, so SYSTEM="  keep blanks  "
    // keeps its blanks; a lone quote stays.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

int timeout_from(const std::string& text, int fallback) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    // No leading digits keeps the previous timeout; otherwise "0" becomes 1, "12s" reads as 12,
    // and anything above 3600 becomes 3600.
    if (end == text.c_str()) return fallback;
    return static_cast<int>(std::clamp(value, 1L, 3600L));
}

// One setting by its name, from the file (upper-case key) or the command line.
// An empty file name keeps the default exchange file.
bool apply(bridge_settings& settings, const std::string& name, const std::string& value) {
    // Names must already be upper-case, and an unknown name returns false so that the command line
    // can list it as ignored. Only INPUT and OUTPUT keep their value when given an empty one; an
    // empty KEY or MESSAGES clears it.
    if (name == "INPUT") settings.input_file = value.empty() ? settings.input_file : value;
    else if (name == "OUTPUT") settings.output_file = value.empty() ? settings.output_file : value;
    else if (name == "MESSAGES") settings.messages_file = value;
    else if (name == "PRESET") settings.preset = lower(value);
    else if (name == "ENDPOINT") settings.endpoint = value;
    else if (name == "MODEL") settings.model = value;
    else if (name == "KEY") settings.key = value;
    else if (name == "TIMEOUT") settings.timeout_seconds = timeout_from(value, settings.timeout_seconds);
    else if (name == "SYSTEM") settings.system_prompt = value;
    else return false;
    return true;
}

}  // namespace

const std::vector<bridge_preset>& bridge_presets() {
    static const std::vector<bridge_preset> presets = {
        {"ollama", "http://127.0.0.1:11434/v1/chat/completions", "llama3.2"},
        {"llamacpp", "http://127.0.0.1:8080/v1/chat/completions", ""},
        {"lmstudio", "http://127.0.0.1:1234/v1/chat/completions", ""},
        {"openai", "https://api.openai.com/v1/chat/completions", "gpt-4o-mini"},
    };
    return presets;
}

int bridge_settings_read_file(bridge_settings& settings, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return 0;
    std::stringstream whole;
    whole << file.rdbuf();
    std::string text = whole.str();
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    std::istringstream lines(text);
    bool in_section = false;
    for (std::string line; std::getline(lines, line);) {
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            // The whole trimmed line is compared, so "[bridge]" opens the section, and any other
            // header such as "[OTHER]" closes it until the next "[BRIDGE]".
            in_section = upper(line) == "[BRIDGE]";
            continue;
        }
        std::size_t equals = line.find('=');
        if (!in_section || equals == std::string::npos) continue;
        // getline splits at LF and leaves the CR of CR LF lines, which trim removes; unknown names
        // are passed over without note.
        apply(settings, upper(trim(line.substr(0, equals))), unquote(trim(line.substr(equals + 1))));
    }
    return 1;
}

void bridge_settings_read_environment(bridge_settings& settings, std::string (*lookup)(const char* name)) {
    std::string input = lookup("NIVO_EXTERNAL_INPUT"), output = lookup("NIVO_EXTERNAL_OUTPUT");
    if (!input.empty()) settings.input_file = input;
    if (!output.empty()) settings.output_file = output;
    // Assigned even when empty, so an unset variable clears a MESSAGES value from the file read
    // before.
    settings.messages_file = lookup("NIVO_EXTERNAL_MESSAGES");
}

int bridge_settings_read_arguments(bridge_settings& settings, const std::vector<std::string>& arguments) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        // A name needs a following word, so a trailing "--model" is ignored; for an unknown "--x
        // y" both words end up in ignored, one after the other.
        bool known_name = word.rfind("--", 0) == 0 && i + 1 < arguments.size();
        std::string name = known_name ? upper(word.substr(2)) : "";
        if (known_name && name == "SETTINGS") {
            // The file is read at this point, so later words override it and it overrides earlier
            // ones.
            bridge_settings_read_file(settings, arguments[++i]);
        } else if (known_name && apply(settings, name, arguments[i + 1])) {
            ++i;
        } else {
            settings.ignored.push_back(word);
        }
    }
    return 1;
}

void bridge_settings_complete(bridge_settings& settings) {
    // An unknown or empty preset name falls back to the first entry.
    const bridge_preset* preset = &bridge_presets().front();
    for (const bridge_preset& known : bridge_presets())
        if (settings.preset == known.name) preset = &known;
    if (settings.endpoint.empty()) settings.endpoint = preset->endpoint;
    if (settings.model.empty()) settings.model = preset->model;
    // Servers are often given by their base address ("http://host:port/v1").
    std::string& endpoint = settings.endpoint;
    while (!endpoint.empty() && endpoint.back() == '/') endpoint.pop_back();
    const std::string tail = "/chat/completions";
    if (endpoint.size() < tail.size() || endpoint.compare(endpoint.size() - tail.size(), tail.size(), tail) != 0) {
        std::size_t scheme = endpoint.find("://");
        std::size_t path = endpoint.find('/', scheme == std::string::npos ? 0 : scheme + 3);
        endpoint += path == std::string::npos ? "/v1" + tail : tail;
    }
    settings.timeout_seconds = std::clamp(settings.timeout_seconds, 1, 3600);
}
