// Where the tracked allocator's reports are stored, one seam per build:
// error.log on Windows (nivoapi_error_log), standard error in the native
// build (nivoapi_error_log_native).
#pragma once

#include <cstddef>

// Stores one formatted entry; 1 when stored.
int error_log_append(const char* entry, std::size_t length);
