#include "sorvik_external.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "nivoapi_charset.h"
#include "nivoapi_memory.h"
#include "sorvik_gicp.h"
#include "sorvik_main.h"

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

// The host's thread may close our handle during tear-down while the worker is
// still running; the worker only ever touches its own job.
std::string code_page_to_utf8(const char* text, std::size_t limit) {
    char* converted = charset_convert(text, charset_code_page_to_utf8);
    std::string out = converted ? converted : "";
    if (converted) NIVO_FREE(SORVIK_UNIT, converted);
    if (out.size() > limit) out.resize(limit);
    return out;
}

// Round trip through the system code page: what it cannot show becomes its
// default character, as everywhere else the host shows text.
std::string through_code_page(const std::string& utf8) {
    char* ansi = charset_convert(utf8.c_str(), charset_utf8_to_code_page);
    if (!ansi) return {};
    char* back = charset_convert(ansi, charset_code_page_to_utf8);
    NIVO_FREE(SORVIK_UNIT, ansi);
    std::string out = back ? back : "";
    if (back) NIVO_FREE(SORVIK_UNIT, back);
    return out;
}

bool run_generator(const std::string& prompt, std::string& answer) {
    std::FILE* input = std::fopen(sorvik.input_file, "w");
    if (!input) return false;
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
    std::fseek(output, 0, SEEK_SET);
    std::string line;
    if (size > 0) {
        line.resize(static_cast<std::size_t>(size) + 1);
        if (!std::fgets(line.data(), static_cast<int>(line.size()), output)) line.clear();
        else line.resize(std::strlen(line.c_str()));
    }
    std::fclose(output);
    if (line.empty()) return false;
    answer = through_code_page(line);
    return !answer.empty();
}

DWORD WINAPI worker_main(void* parameter) {
    auto* job = static_cast<external_job*>(parameter);
    std::string answer;
    if (run_generator(job->prompt, answer)) {
        bool send;
        {
            std::lock_guard<std::mutex> hold(host_lock);
            send = host_attached && host_session == job->session;
        }
        // The send itself runs outside the lock: the host may carry it over to
        // its own thread, which could at that moment be in tear-down.
        if (send) sorvik_send_talk(answer.c_str(), job->information.c_str(), job->parameter.c_str(), job->extra.c_str(),
                                   job->priority);
    }
    delete job;
    FreeLibraryAndExitThread(sorvik.module, 0);
    return 0;  // not reached
}

}  // namespace

std::string sorvik_external_prompt(const std::string& prompt_utf8) {
    std::string text = code_page_to_utf8(sorvik.character_text, 2047);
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
    if (sorvik.worker) {
        if (WaitForSingleObject(sorvik.worker, 0) == WAIT_TIMEOUT) return false;
        CloseHandle(sorvik.worker);
        sorvik.worker = nullptr;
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
    sorvik.worker = CreateThread(nullptr, 0, worker_main, job, 0, nullptr);
    if (!sorvik.worker) {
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
    if (sorvik.worker) {
        WaitForSingleObject(sorvik.worker, 100);
        CloseHandle(sorvik.worker);
        sorvik.worker = nullptr;
    }
}
