// nivobridge.exe: the generator for the engine's external mode that asks an
// OpenAI-compatible chat-completions server.  The engine names the exchange
// files in the environment (its command line is the user's setting) and waits
// for the bridge without a limit, so the bridge always ends within its own
// time limit.  Run by an engine that names no files, it finds them itself.
// With the engine's messages file it sends the character's instruction as the
// system message and the user's line as the user's own message, after the
// character's last few exchanges (bridge_history.h).  Whatever goes wrong, the output file is left empty, so the
// engine says nothing instead of repeating an old answer, and the reason goes
// to nivobridge.log beside the program.
//
// Threads: the main thread prepares everything and waits; one worker thread
// makes the request and reads the answer.  When the time limit passes first,
// the main thread ends the process without touching the worker's result.
#include <windows.h>
#include <shellapi.h>

#include <cstdio>
#include <string>
#include <vector>

#include "bridge_answer.h"
#include "bridge_http.h"
#include "bridge_log.h"
#include "bridge_settings.h"

namespace {

std::string narrow(const std::wstring& wide) {
    if (wide.empty()) return {};
    int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr, nullptr);
    return utf8;
}

std::wstring widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::wstring folder_of(const std::wstring& path) {
    std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? L"." : path.substr(0, slash);
}

std::wstring own_folder() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    return folder_of(path);
}

// Without the engine's word (an older engine, a run by hand), the exchange
// files lie in the "external" folder of the character.  Copied into that
// folder the bridge uses its own; shipped in the program's "bridge" folder it
// takes the character from the host's config.ini (written at the host's exit,
// so it may name the character before a switch: the engine's word is better).
std::wstring default_external_folder(const std::wstring& folder) {
    std::wstring name = folder.substr(folder.find_last_of(L"\\/") + 1);
    if (CompareStringOrdinal(name.c_str(), -1, L"external", -1, TRUE) == CSTR_EQUAL) return folder;
    std::wstring program = folder_of(folder);
    wchar_t character[260];
    GetPrivateProfileStringW(L"CHARACTER", L"CHARACTER", L"corvelle", character, 260,
                             (program + L"\\config.ini").c_str());
    return program + L"\\character\\" + character + L"\\external";
}

int read_file(const std::string& path, std::string& text) {
    std::FILE* file = _wfopen(widen(path).c_str(), L"rb");
    if (!file) return 0;
    char chunk[8192];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) text.append(chunk, n);
    std::fclose(file);
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    return 1;
}

int write_file(const std::string& path, const std::string& text) {
    std::FILE* file = _wfopen(widen(path).c_str(), L"wb");
    if (!file) return 0;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

std::string environment_value(const char* name) {
    std::wstring wide_name = widen(name);
    DWORD n = GetEnvironmentVariableW(wide_name.c_str(), nullptr, 0);
    if (n == 0) return {};
    std::wstring value(n, L'\0');
    n = GetEnvironmentVariableW(wide_name.c_str(), value.data(), n);
    value.resize(n);
    return narrow(value);
}

std::string folder_of(const std::string& path) {
    std::size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

struct request_job {
    const bridge_settings* settings;
    std::string key;  // the key actually sent (may be withheld)
    std::string body;
    bridge_http_result result;
};

DWORD WINAPI request_worker(void* parameter) {
    auto* job = static_cast<request_job*>(parameter);
    bridge_http_post(job->settings->endpoint, job->key, job->body, job->settings->timeout_seconds * 1000, job->result);
    return 0;
}

// Asks the server and writes the answer; 1 on success, 0 after logging why.
int run(const bridge_settings& settings) {
    std::string prompt;
    if (!read_file(settings.input_file, prompt)) {
        bridge_log("Failed: cannot read the input file " + settings.input_file);
        return 0;
    }
    if (prompt.find_first_not_of(" \t\r\n") == std::string::npos) {
        bridge_log("Failed: the input file " + settings.input_file + " is empty");
        return 0;
    }
    // The parts apart when the engine gave them, with the character's last
    // exchanges; else the prompt file whole as the user's message.
    bridge_exchange exchange;
    std::string parts, history_text;
    bool in_parts = !settings.messages_file.empty() && read_file(settings.messages_file, parts) &&
                    bridge_exchange_read(parts, exchange);
    if (!settings.messages_file.empty() && !in_parts)
        bridge_log("The messages file " + settings.messages_file + " is missing or broken; the prompt goes whole");
    const std::string history_file = folder_of(settings.output_file) + "\\nivobridge-history.json";
    std::vector<bridge_turn> history;
    if (in_parts && exchange.chat && read_file(history_file, history_text))
        history = bridge_history_of(history_text, exchange.character);
    request_job job{&settings, settings.key,
                    in_parts ? bridge_request_body(settings, exchange, history) : bridge_request_body(settings, prompt),
                    {}};
    // A key travels only encrypted or to this machine; elsewhere it is held back.
    if (!job.key.empty() && !bridge_address_is_secure(settings.endpoint) &&
        !bridge_address_is_loopback(settings.endpoint)) {
        bridge_log("The key is not sent over plain http to another machine; use an https endpoint");
        job.key.clear();
    }
    bridge_log("Asking " + settings.endpoint + (settings.model.empty() ? "" : " (model " + settings.model + ")") +
               ", " + std::to_string(prompt.size()) + " bytes of prompt" +
               (in_parts ? (exchange.chat ? ", a chat line after " + std::to_string(history.size()) +
                                                " earlier exchanges of " + exchange.character
                                          : ", an event of " + exchange.character)
                         : ""));
    DWORD started = GetTickCount();
    HANDLE worker = CreateThread(nullptr, 0, request_worker, &job, 0, nullptr);
    if (!worker) {
        bridge_log("Failed: cannot start the request thread");
        return 0;
    }
    if (WaitForSingleObject(worker, static_cast<DWORD>(settings.timeout_seconds) * 1000) != WAIT_OBJECT_0) {
        bridge_log("Failed: no answer within " + std::to_string(settings.timeout_seconds) +
                   " seconds (TIMEOUT); the server is too slow or not answering");
        std::fflush(nullptr);
        ExitProcess(1);  // ends the waiting worker with the process
    }
    CloseHandle(worker);
    const bridge_http_result& result = job.result;
    if (result.status == 0) {
        bridge_log("Failed: " + result.failure + " at " + settings.endpoint);
        return 0;
    }
    if (result.status >= 300 && result.status <= 399 && !job.key.empty()) {
        bridge_log("Failed: the server answered HTTP " + std::to_string(result.status) + " and points to " +
                   (result.location.empty() ? std::string("no address") : result.location) +
                   "; a redirect is not followed with the key (it could carry the key elsewhere): "
                   "put the address it names in ENDPOINT if you trust it");
        return 0;
    }
    std::string text, reason;
    int understood = bridge_reply_text(result.body, text, reason);
    if (result.status < 200 || result.status > 299) {
        bridge_log("Failed: the server answered HTTP " + std::to_string(result.status) +
                   (understood || reason.empty() ? "" : ": " + reason.substr(0, 300)));
        return 0;
    }
    if (!understood) {
        bridge_log("Failed: " + reason);
        return 0;
    }
    std::string line = bridge_first_line(text);
    if (line.empty()) {
        bridge_log("Failed: the answer holds no text");
        return 0;
    }
    if (!write_file(settings.output_file, line + "\n")) {
        bridge_log("Failed: cannot write the output file " + settings.output_file);
        return 0;
    }
    if (in_parts && exchange.chat) {
        std::string kept = bridge_history_add(history_text, exchange.character, {exchange.user, line});
        if (!write_file(history_file, kept)) bridge_log("Could not keep the conversation in " + history_file);
    }
    bridge_log("Answered in " + std::to_string(GetTickCount() - started) + " ms with " + std::to_string(line.size()) +
               " bytes");
    return 1;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
    std::wstring folder = own_folder();
    std::wstring external = default_external_folder(folder);
    bridge_settings settings;
    settings.input_file = narrow(external + L"\\input.txt");
    settings.output_file = narrow(external + L"\\output.txt");
    bridge_settings_read_file(settings, narrow(folder + L"\\nivobridge.ini"));
    bridge_settings_read_environment(settings, environment_value);

    int count = 0;
    wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
    std::vector<std::string> arguments;
    for (int i = 1; words && i < count; ++i) arguments.push_back(narrow(words[i]));
    if (words) LocalFree(words);
    bridge_settings_read_arguments(settings, arguments);
    bridge_settings_complete(settings);

    bridge_log_open(narrow(folder + L"\\nivobridge.log"), settings.key);
    // The old answer goes first: a failure from here on leaves the file empty.
    if (!write_file(settings.output_file, "")) {
        bridge_log("Failed: cannot empty the output file " + settings.output_file);
        return 1;
    }
    for (const std::string& word : settings.ignored) bridge_log("Ignored the unknown argument " + word);
    return run(settings) ? 0 : 1;
}
