#include "mascot_export.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "mascot_gicp.h"
#include "mascot_system.h"
#include "mascot_window_status.h"
#include "nivoapi_memory.h"
#include "nivoapi_xml.h"

// A call of communication from a thread other than the user-interface thread
// (the engine's external worker) is carried over to the user-interface thread:
// the caller posts it to the mascot window and waits.  If the user-interface
// thread does not get to it in time (it may itself be waiting for the plug-in,
// during its unload), the caller gives up and the call is marked abandoned:
// the user-interface thread then runs it when it can and releases the reply
// itself, so neither side ever touches a buffer the other has let go.
namespace {

struct carried_call {
    char* buffer = nullptr;
    int size = 0;
    int result = 0;
    HANDLE done = nullptr;
    std::atomic<int> owners{2};
    std::mutex decide;  // finished and abandoned are decided under it
    bool finished = false;
    bool abandoned = false;
    unsigned engine_session = 0;  // the engine session the call was made in
};

// The entries' own record.  The plug-in ABI gives the entries no context, and
// the host's own sends come back through communication as well (gicp_send
// calls the entry it was set up with), so the state record they serve is noted
// here: by the core once it is made, cleared before it is released, while no
// plug-in is loaded.  Threads: `host` is written by the user-interface thread
// and read by plug-in threads (only to find the mascot window), so atomic; the
// record it points to is touched on the user-interface thread only.
// `engine_session` counts the engine sessions; read by plug-in threads, so
// atomic.
struct export_record {
    std::atomic<mascot_system*> host{nullptr};
    std::atomic<unsigned> engine_session{0};
} record;

bool from_character(const char* request) {
    xml_range master;
    return request && xml_range_bind(&master, request) && xml_range_narrow(&master, "<master>", "</master>") &&
           xml_range_narrow(&master, "<place>", "</place>") && xml_range_equals(&master, "CHARACTER");
}

constexpr DWORD carry_timeout_ms = 30000;

void release(carried_call* call) {
    if (--call->owners == 0) {
        CloseHandle(call->done);
        delete call;
    }
}

}  // namespace

void mascot_export_attach(mascot_system* system) { record.host = system; }

void mascot_engine_session_end() { ++record.engine_session; }

void mascot_run_carried_call(mascot_system* system, LPARAM parameter) {
    auto* call = reinterpret_cast<carried_call*>(parameter);
    if (call->engine_session != record.engine_session.load() && from_character(call->buffer)) {
        MASCOT_LOG("A late call of a character engine that has since stopped was refused");
        call->result = gicp_reply_result(gicp_error, &call->buffer, &call->size);
    } else {
        call->result = gicp_host_communication(system, &call->buffer, &call->size);
    }
    {
        std::lock_guard<std::mutex> hold(call->decide);
        call->finished = true;
        if (call->abandoned && call->buffer) {
            memory_free(call->buffer, MASCOT_UNIT, __FILE__, __LINE__, 1);
            call->buffer = nullptr;
        }
    }
    SetEvent(call->done);
    release(call);
}

extern "C" {

void* memory_malloci(int size, const char* unit, const char* file, int line) {
    // The size is widened with its sign, as the allocator has always taken it.
    return memory_malloc(static_cast<std::uint64_t>(static_cast<std::int64_t>(size)), unit, file, line);
}

int memory_freei(void* block, const char* unit, const char* file, int line) {
    mascot_system* host = record.host.load();
    memory_free(block, unit, file, line, host ? host->error_memory : 0);
    return 1;
}

int communication(char** buffer, int* size) {
    mascot_system* host = record.host.load();
    HWND window = host ? host->mascot_window : nullptr;
    DWORD ui_thread = window ? GetWindowThreadProcessId(window, nullptr) : 0;
    if (!window || ui_thread == GetCurrentThreadId() || !buffer || !size)
        return gicp_host_communication(host, buffer, size);

    auto* call = new carried_call;
    call->buffer = *buffer;
    call->size = *size;
    call->engine_session = record.engine_session.load();
    call->done = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!call->done || !PostMessageW(window, mascot_message_carried_call, 0, reinterpret_cast<LPARAM>(call))) {
        if (call->done) CloseHandle(call->done);
        delete call;
        return 0;  // the request stays with the caller
    }
    int result = 0;
    if (WaitForSingleObject(call->done, carry_timeout_ms) == WAIT_OBJECT_0) {
        *buffer = call->buffer;
        *size = call->size;
        result = call->result;
    } else {
        std::lock_guard<std::mutex> hold(call->decide);
        if (call->finished) {  // it finished just now: the reply is still ours
            *buffer = call->buffer;
            *size = call->size;
            result = call->result;
        } else {
            // The request now belongs to the user-interface thread; the caller gets nothing back.
            call->abandoned = true;
            *buffer = nullptr;
            *size = 0;
        }
    }
    release(call);
    return result;
}

int status(const char* text) {
    HWND window = mascot_status_window();
    if (!window) return 0;
    status_window_add(window, text);
    return 1;
}

}  // extern "C"
