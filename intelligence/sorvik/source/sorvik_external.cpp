#include "sorvik_external.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "nivoapi_charset.h"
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

// Whether a host is attached, and which attachment this is.  Guarded so that a
// worker checks and starts its send atomically with respect to tear-down.
std::mutex host_lock;
bool host_attached = false;
unsigned host_session = 0;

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

bool run_generator(const std::string& prompt, std::string& answer) {
    // Binary: the prompt file is exactly the UTF-8 bytes (no BOM, line ends as
    // written), the format the generator is told to read.
    make_folder_of(sorvik.input_file);
    make_folder_of(sorvik.output_file);
    std::FILE* input = std::fopen(sorvik.input_file, "wb");
    if (!input) {
        NIVO_REPORT(SORVIK_UNIT, "The generator's input file %s could not be written", sorvik.input_file);
        return false;
    }
    std::string text = sorvik_external_prompt(prompt);
    std::fwrite(text.data(), 1, text.size(), input);
    std::fclose(input);

    char command[1300];
    std::snprintf(command, sizeof command, "\"%s\" %s", sorvik.program, sorvik.command_line);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    if (sorvik.hide_console) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = SW_HIDE;
    }
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, command, nullptr, nullptr, FALSE, sorvik.hide_console ? CREATE_NO_WINDOW : 0, nullptr,
                        nullptr, &startup, &process))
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

// The worker's whole job, in its own function so that every string it made is
// released before the thread ends: FreeLibraryAndExitThread does not return,
// and the locals of its caller would never be destroyed.
void run_job(external_job* job) {
    std::string answer;
    if (run_generator(job->prompt, answer)) {
        bool send;
        {
            std::lock_guard<std::mutex> hold(host_lock);
            send = host_attached && host_session == job->session;
        }
        // The send itself runs outside the lock: the host may carry it over to
        // its own thread, which could at that moment be in tear-down.
        if (send)
            sorvik_send_talk(answer.c_str(), job->information.c_str(), job->parameter.c_str(), job->extra.c_str(),
                             job->priority);
    }
    delete job;
}

DWORD WINAPI worker_main(void* parameter) {
    run_job(static_cast<external_job*>(parameter));
    FreeLibraryAndExitThread(sorvik_dll.module, 0);
    return 0;  // not reached
}

}  // namespace

std::string sorvik_external_prompt(const std::string& prompt_utf8) {
    std::string text = sorvik.character_text;
    sorvik_utf8_cut(text, 2047);
    char sentence[128];
    std::snprintf(sentence, sizeof sentence, "The tsundere level is %d.(level:1-5, 1:Tsun-side, 5:Dere-side )",
                  sorvik.personality + 1);
    text += sentence;
    if (sorvik.nyan) text += nyan_text;
    text += prompt_utf8;
    return text;
}

bool sorvik_external_start(const std::string& prompt_utf8, const char* information, const char* parameter,
                           const char* extra, int priority) {
    if (sorvik_dll.worker) {
        if (WaitForSingleObject(sorvik_dll.worker, 0) == WAIT_TIMEOUT) return false;
        CloseHandle(sorvik_dll.worker);
        sorvik_dll.worker = nullptr;
    }
    // The worker's own reference on this module keeps its code loaded until it ends.
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCWSTR>(&worker_main), &self))
        return false;
    unsigned session;
    {
        std::lock_guard<std::mutex> hold(host_lock);
        session = host_session;
    }
    auto* job = new external_job{prompt_utf8, information, parameter, extra ? extra : "", priority, session};
    sorvik_dll.worker = CreateThread(nullptr, 0, worker_main, job, 0, nullptr);
    if (!sorvik_dll.worker) {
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
        std::lock_guard<std::mutex> hold(host_lock);
        host_attached = false;
    }
    if (sorvik_dll.worker) {
        WaitForSingleObject(sorvik_dll.worker, 100);
        CloseHandle(sorvik_dll.worker);
        sorvik_dll.worker = nullptr;
    }
}
