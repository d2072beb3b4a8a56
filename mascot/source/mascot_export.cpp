#include "mascot_export.h"

#include <cstring>

#include "mascot_gicp.h"
#include "mascot_system.h"
#include "mascot_window_status.h"
#include "nivoapi_memory.h"

extern "C" {

void* memory_malloci(int size, const char* unit, const char* file, int line) {
    // The size is widened with its sign, as the allocator has always taken it.
    return memory_malloc(static_cast<std::uint64_t>(static_cast<std::int64_t>(size)), unit, file, line);
}

int memory_freei(void* block, const char* unit, const char* file, int line) {
    memory_free(block, unit, file, line, mascot ? mascot->error_memory : 0);
    return 1;
}

int communication(char** buffer, int* size) { return gicp_host_communication(buffer, size); }

int status(const char* text) {
    HWND window = mascot_status_window();
    if (!window) return 0;
    status_window_add(window, text);
    return 1;
}

}  // extern "C"
