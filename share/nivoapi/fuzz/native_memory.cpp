// The tracked allocator's entry points for the native fuzz programs: the
// element search allocates its copies through them.  The real allocator (with
// its error.log) is Windows code; here the sanitizers watch the blocks.
#include <cstdlib>

#include "nivoapi_memory.h"

void* memory_malloc(std::uint64_t size, const char*, const char*, int) { return std::malloc(size ? size : 1); }
void memory_free(void* block, const char*, const char*, int, int) { std::free(block); }
int error_report(int, const char*, const char*, int, int, const char*, ...) { return 1; }
