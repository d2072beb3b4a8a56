#include "sorvik_external.h"

#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "nivoapi_charset.h"
#include "nivoapi_gicp.h"
#include "nivoapi_memory.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"
#include "sorvik_platform.h"

namespace {

const char* const nyan_text = "また、語尾は『にゃん』、自然な感じで語尾がにゃんになるようにセリフ全体を調整して。";

struct external_job {
    std::string prompt, information, parameter, extra;
    int priority;
    unsigned session;
};

// Typed lines that came while the generator ran, answered one after another
// by the same worker: a line typed to a character that is still thinking is
// kept, not dropped.  At most this many wait; past that the user is told.
constexpr std::size_t waiting_limit = 3;
const char* const sorvik_still_thinking = "Still thinking… one thing at a time, please.";

// Whether a host is attached, and which attachment this is.  Guarded so that a
// worker checks and starts its send atomically with respect to tear-down.
std::mutex host_lock;
bool host_attached = false;
unsigned host_session = 0;
// Under the same lock: whether a worker runs (it clears this itself when it
// finds nothing more to do, so a line queued a moment later starts a new one)
// and the typed lines waiting for it.
bool worker_running = false;
std::deque<external_job*> waiting;

// Typed text reaches the generator with the parameter TALK; events carry their own names.
bool is_typed_line(const char* information, const char* parameter) {
    return std::strcmp(information, "NOTICE") == 0 && std::strcmp(parameter, "TALK") == 0;
}

// JSON string text for the parts file (the texts are UTF-8 already).
std::string json_text(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The character folder's name (the last part of the engine's folder): the
// generator keeps what it remembers of a conversation under it.
std::string character_name() {
    std::string folder = sorvik_dll.folder;
    std::size_t slash = folder.find_last_of("\\/");
    return slash == std::string::npos ? folder : folder.substr(slash + 1);
}

// The generator's answer stays UTF-8 all the way to the host (a round trip
// through a Western code page would turn every Japanese character into "?").
// Bytes that are no UTF-8 become replacement characters, each on its own.
std::string clean_answer(const std::string& line) {
    std::string out;
    for (std::size_t at = 0; at < line.size();) {
        std::uint32_t c;
        std::size_t n = charset_utf8_next(line.data() + at, line.size() - at, &c);
        if (c == 0xFFFD && !(n == 3 && line.compare(at, 3, "\xEF\xBF\xBD") == 0)) out += "\xEF\xBF\xBD";
        else out.append(line, at, n);
        at += n;
    }
    return out;
}

// The folder of an exchange file: by default the character's "external"
// folder, which a character need not ship, so it is made on first use.
void make_folder_of(const char* file) {
    std::string folder(file);
    std::size_t slash = folder.find_last_of("\\/");
    if (slash == std::string::npos || slash == 0) return;
    folder.resize(slash);
    CreateDirectoryA(folder.c_str(), nullptr);
}

// The messages file beside the input file: "input.txt" gives "input.messages.json".
std::string messages_file_of(const std::string& input) {
    std::size_t slash = input.find_last_of("\\/");
    std::size_t dot = input.find_last_of('.');
    std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash) ? input.substr(0, dot) : input;
    return stem + ".messages.json";
}

// The environment the generator starts with: the engine's own, with the three
// exchange paths set (replacing any inherited ones), as a block of ANSI texts.
std::vector<char> generator_environment(const std::string& messages) {
    const std::pair<const char*, std::string> ours[] = {
        {"NIVO_EXTERNAL_INPUT", sorvik.input_file},
        {"NIVO_EXTERNAL_OUTPUT", sorvik.output_file},
        {"NIVO_EXTERNAL_MESSAGES", messages},
    };
    std::vector<char> block;
    if (char* inherited = GetEnvironmentStringsA()) {
        for (const char* entry = inherited; *entry; entry += std::strlen(entry) + 1) {
            if (_strnicmp(entry, "NIVO_EXTERNAL_", 14) == 0) continue;
            block.insert(block.end(), entry, entry + std::strlen(entry) + 1);
        }
        FreeEnvironmentStringsA(inherited);
    }
    for (const auto& [name, value] : ours) {
        std::string entry = std::string(name) + "=" + value;
        block.insert(block.end(), entry.c_str(), entry.c_str() + entry.size() + 1);
    }
    block.push_back(0);
    return block;
}

bool write_whole(const std::string& path, const std::string& text) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    return std::fclose(file) == 0 && written;
}

// Runs the generator once.  It is told where the exchange files are (the
// environment variables NIVO_EXTERNAL_INPUT, NIVO_EXTERNAL_OUTPUT and
// NIVO_EXTERNAL_MESSAGES; its command line stays the user's own), and the
// output file is emptied first: only a line the generator wrote in this run
// is ever said, never one left from an earlier run or another character.
bool run_generator(const std::string& prompt, bool typed_line, std::string& answer) {
    // Binary: the prompt file is exactly the UTF-8 bytes (no BOM, line ends as
    // written), the format the generator is told to read.
    make_folder_of(sorvik.input_file);
    make_folder_of(sorvik.output_file);
    std::string instruction = sorvik_external_instruction();
    if (!write_whole(sorvik.input_file, instruction + prompt)) {
        NIVO_REPORT(SORVIK_UNIT, "The generator's input file %s could not be written", sorvik.input_file);
        return false;
    }
    // Beside it, the same parts apart, for generators that talk to a chat
    // model: the character's instruction, and the user's line or the event's
    // request on its own.
    std::string messages = messages_file_of(sorvik.input_file);
    std::string parts = "{\"character\":" + json_text(character_name()) + ",\"kind\":" +
                        json_text(typed_line ? "chat" : "event") + ",\"system\":" + json_text(instruction) +
                        ",\"user\":" + json_text(prompt) + "}\n";
    if (!write_whole(messages, parts))
        NIVO_REPORT(SORVIK_UNIT, "The generator's messages file %s could not be written", messages.c_str());
    if (!write_whole(sorvik.output_file, "")) {
        NIVO_REPORT(SORVIK_UNIT, "The generator's output file %s could not be emptied", sorvik.output_file);
        return false;
    }

    char command[1300];
    std::snprintf(command, sizeof command, "\"%s\" %s", sorvik.program, sorvik.command_line);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (sorvik.hide_console) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    std::vector<char> environment = generator_environment(messages);
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, sorvik.hide_console ? CREATE_NO_WINDOW : 0,
                        environment.data(), nullptr, &startup, &process))
        return false;
    WaitForSingleObject(process.hProcess, INFINITE);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);

    std::FILE* output = std::fopen(sorvik.output_file, "r");
    if (!output) return false;
    std::fseek(output, 0, SEEK_END);
    long size = std::ftell(output);
    if (size > 65536) size = 65536;  // the first line is all that is used
    std::fseek(output, 0, SEEK_SET);
    std::string line;
    if (size > 0) {
        line.resize(static_cast<std::size_t>(size) + 1);
        if (!std::fgets(line.data(), static_cast<int>(line.size()), output)) line.clear();
        else line.resize(std::strlen(line.c_str()));
    }
    std::fclose(output);
    if (line.empty()) return false;
    answer = clean_answer(line);
    return !answer.empty();
}

// One job: the generator run and its answer sent, when the host it was
// started for is still the one attached.
void run_job(const external_job& job) {
    std::string answer;
    if (!run_generator(job.prompt, is_typed_line(job.information.c_str(), job.parameter.c_str()), answer)) return;
    bool send;
    {
        std::lock_guard<std::mutex> hold(host_lock);
        send = host_attached && host_session == job.session;
    }
    // The send itself runs outside the lock: the host may carry it over to
    // its own thread, which could at that moment be in tear-down.
    if (send)
        sorvik_send_talk(answer.c_str(), job.information.c_str(), job.parameter.c_str(), job.extra.c_str(),
                         job.priority);
}

// The worker's whole life, in its own function so that every string it made is
// released before the thread ends: FreeLibraryAndExitThread does not return,
// and the locals of its caller would never be destroyed.  It takes the typed
// lines that waited while it ran, one after another, then marks itself done.
void run_jobs(external_job* first) {
    for (external_job* job = first; job;) {
        run_job(*job);
        delete job;
        std::lock_guard<std::mutex> hold(host_lock);
        job = nullptr;
        if (!waiting.empty()) {
            job = waiting.front();
            waiting.pop_front();
        } else {
            worker_running = false;
        }
    }
}

DWORD WINAPI worker_main(void* parameter) {
    run_jobs(static_cast<external_job*>(parameter));
    FreeLibraryAndExitThread(sorvik_dll.module, 0);
    return 0;  // not reached
}

}  // namespace

std::string sorvik_external_instruction() {
    std::string text = sorvik.character_text;
    sorvik_utf8_cut(text, 2047);
    char sentence[128];
    std::snprintf(sentence, sizeof sentence, "The tsundere level is %d.(level:1-5, 1:Tsun-side, 5:Dere-side )",
                  sorvik.personality + 1);
    text += sentence;
    if (sorvik.nyan) text += nyan_text;
    return text;
}

std::string sorvik_external_prompt(const std::string& prompt_utf8) { return sorvik_external_instruction() + prompt_utf8; }

bool sorvik_external_start(const std::string& prompt_utf8, const char* information, const char* parameter,
                           const char* extra, int priority) {
    bool typed = is_typed_line(information, parameter);
    std::unique_lock<std::mutex> hold(host_lock);
    if (worker_running) {
        // Events that come while the generator runs are refused; a typed
        // line waits its turn (the user asked something and is owed an answer).
        if (!typed) return false;
        if (waiting.size() >= waiting_limit) {
            hold.unlock();
            sorvik_send_talk(sorvik_still_thinking, information, parameter, "", priority);
            return false;
        }
        waiting.push_back(new external_job{prompt_utf8, information, parameter, extra ? extra : "", priority,
                                           host_session});
        gicp_status_text("Still thinking: the line waits for the answer before it.");
        return true;
    }
    // The worker's own reference on this module keeps its code loaded until it ends.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&worker_main), &self))
        return false;
    auto* job = new external_job{prompt_utf8, information, parameter, extra ? extra : "", priority, host_session};
    if (sorvik_dll.worker) CloseHandle(sorvik_dll.worker);  // a finished worker's handle
    worker_running = true;
    sorvik_dll.worker = CreateThread(nullptr, 0, worker_main, job, 0, nullptr);
    if (!sorvik_dll.worker) {
        worker_running = false;
        delete job;
        FreeLibrary(self);
        return false;
    }
    return true;
}

void sorvik_external_attach_host() {
    std::lock_guard<std::mutex> hold(host_lock);
    host_attached = true;
    ++host_session;
}

void sorvik_external_detach_host() {
    {
        // Lines typed to this character are not answered after it has gone.
        std::lock_guard<std::mutex> hold(host_lock);
        host_attached = false;
        for (external_job* job : waiting) delete job;
        waiting.clear();
    }
    if (sorvik_dll.worker) {
        WaitForSingleObject(sorvik_dll.worker, 100);
        CloseHandle(sorvik_dll.worker);
        sorvik_dll.worker = nullptr;
    }
}
