/*
 * Keeps a mutex-guarded, doubly linked list with one record per live block from memory_malloc,
 * naming the unit, file and line of the allocation and the block's size. memory_malloc allocates
 * three extra bytes past the user area and stamps them with guard_bytes. memory_free finds and
 * unlinks the record, compares those bytes, reports a mismatch, then frees both. memory_realloc
 * always allocates afresh, copies the smaller of the two sizes and releases the old block through
 * memory_free. Reports are formatted by error_report into a std::string; error_log_write adds
 * time, unit, file name and line, and passes the entry to error_log_append.
 */
#include "nivoapi_memory.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>

#include "nivoapi_error_log.h"

namespace {

const unsigned char guard_bytes[3] = {0x45, 0x4F, 0x4D};  // "EOM"

// One record per live block; file and unit are copied in by copy_text and cut to fit, so the
// record does not rely on the caller's strings staying alive.
struct memory_record {
    char file[260];
    char unit[256];
    std::int32_t line;
    void* block;
    std::uint64_t size;
    memory_record* next;
    memory_record* previous;
};

struct memory_list {
    memory_record* head = nullptr;
    std::mutex lock;
};

// Function-local so that allocations made by other static initialisers are safe.
memory_list& the_list() {
    static memory_list list;
    return list;
}

// Copies text into out, cut to size - 1 bytes and ended with 0, so the result is terminated; null
// text gives an empty string. size must be nonzero, because size - 1 would wrap.
void copy_text(char* out, std::size_t size, const char* text) {
    if (!text) text = "";
    std::size_t n = std::strlen(text);
    if (n >= size) n = size - 1;
    std::memcpy(out, text, n);
    out[n] = 0;
}

// Walks to the tail under the lock, so the list stays in allocation order, which is also the order
// memory_report_leaks reports in. The record's own next and previous must be null on entry, as
// memory_malloc sets them.
void append_record(memory_record* record) {
    memory_list& list = the_list();
    std::lock_guard<std::mutex> hold(list.lock);
    if (!list.head) {
        list.head = record;
        return;
    }
    memory_record* tail = list.head;
    while (tail->next) tail = tail->next;
    tail->next = record;
    record->previous = tail;
}

// Linear search by block address; the caller must hold list.lock.
memory_record* find_record(memory_list& list, const void* block) {
    for (memory_record* r = list.head; r; r = r->next)
        if (r->block == block) return r;
    return nullptr;
}

// Takes record out of the list without freeing it or clearing its own links; the caller holds
// list.lock.
void unlink_record(memory_list& list, memory_record* record) {
    if (record->previous) record->previous->next = record->next;
    else list.head = record->next;
    if (record->next) record->next->previous = record->previous;
}

// The dump of kind 2: every byte as itself, except 0, LF and CR, which are
// written as backslash-0, backslash-n and backslash-r so a record stays on one line.
void append_escaped(std::string& out, const unsigned char* bytes, std::uint64_t length) {
    for (std::uint64_t i = 0; i < length; ++i) {
        switch (bytes[i]) {
        case 0: out += "\\0"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += static_cast<char>(bytes[i]);
        }
    }
}

// FILE of a record: what follows the last backslash, empty without one.  A
// forward slash counts too: compilers on Unix-like build hosts write __FILE__
// with slashes, and the record would otherwise never name the file.
const char* file_name_part(const char* path) {
    if (!path) return "";
    const char* slash = nullptr;
    for (const char* p = path; *p; ++p)
        if (*p == '\\' || *p == '/') slash = p;
    // For "src/x/a.cpp" the last separator comes just before a.cpp, so the result is "a.cpp"; a
    // bare "a.cpp" gives "".
    return slash ? slash + 1 : "";
}

}  // namespace

void* memory_malloc(std::uint64_t size, const char* unit, const char* file, int line) {
    // Sizes within 3 of SIZE_MAX would wrap once the guard is added, so they fail as if malloc had
    // failed. Example: size 10 allocates 13 bytes, user area 0..9 and guard at 10..12.
    void* block = size > SIZE_MAX - 3 ? nullptr : std::malloc(static_cast<std::size_t>(size) + 3);
    auto* record = static_cast<memory_record*>(std::malloc(sizeof(memory_record)));
    // The record comes from plain malloc, not from the tracker itself. On any failure both
    // allocations are released (free of null does nothing) and null is returned.
    if (!block || !record) {
        std::free(block);
        std::free(record);
        error_report(0, unit, file, line, error_kind_format, "Failed to secure memory(malloc)");
        return nullptr;
    }
    copy_text(record->file, sizeof record->file, file);
    copy_text(record->unit, sizeof record->unit, unit);
    record->line = line;
    record->block = block;
    record->size = size;
    record->next = nullptr;
    record->previous = nullptr;
    // The guard sits directly after the user area, unaligned; memory_free reads it back at block +
    // size.
    std::memcpy(static_cast<unsigned char*>(block) + size, guard_bytes, 3);
    // The record is published to other threads only once it is complete.
    append_record(record);
    return block;
}

void memory_free(void* block, const char* unit, const char* file, int line, int record) {
    // A null block is reported rather than ignored.
    if (!block) {
        error_report(record, unit, file, line, error_kind_dump, "Null Pointer Free", "", std::uint64_t{0});
        return;
    }
    memory_list& list = the_list();
    memory_record* found;
    {
        std::lock_guard<std::mutex> hold(list.lock);
        found = find_record(list, block);
        if (found) unlink_record(list, found);
    }
    // A block with no record, never handed out here or already freed, is reported and left alone.
    if (!found) {
        error_report(record, unit, file, line, error_kind_dump, "No Collect Free", "", std::uint64_t{0});
        return;
    }
    // The guard is checked after unlinking and outside the lock. An overrun is reported under the
    // allocation's own unit, file and line with the user area dumped, and the block is still
    // freed.
    if (std::memcmp(static_cast<unsigned char*>(block) + found->size, guard_bytes, 3) != 0) {
        error_report(record, found->unit, found->file, found->line, error_kind_dump, "Buffer Overflow", block,
                     found->size);
    }
    std::free(found);
    std::free(block);
}

void* memory_realloc(void* block, std::uint64_t size, const char* unit, const char* file, int line, int record) {
    // The new block is allocated first, so on failure the old block is untouched and still the
    // caller's; a null block makes this a plain allocation.
    void* fresh = memory_malloc(size, unit, file, line);
    if (!fresh) return nullptr;
    if (!block) return fresh;

    std::uint64_t old_size = 0;
    bool known = false;
    {
        memory_list& list = the_list();
        std::lock_guard<std::mutex> hold(list.lock);
        if (memory_record* r = find_record(list, block)) {
            known = true;
            old_size = r->size;
        }
    }
    // An unknown block, or one of size 0, is reported; the fresh block is returned with nothing
    // copied and the old block not released.
    if (!known || old_size == 0) {
        error_report(record, unit, file, line, error_kind_dump, "No Collect Realloc", "", std::uint64_t{0});
        return fresh;
    }
    // Copies the smaller size: growing 8 to 20 copies 8 bytes, and shrinking 20 to 8 also copies
    // 8.
    std::memcpy(fresh, block, static_cast<std::size_t>(old_size < size ? old_size : size));
    // Going through memory_free also checks the old block's guard before it is freed.
    memory_free(block, unit, file, line, record);
    return fresh;
}

void memory_report_leaks(int record) {
    memory_list& list = the_list();
    memory_record* r;
    {
        std::lock_guard<std::mutex> hold(list.lock);
        // The whole list is taken in one locked step, so the reports and frees run without the
        // lock and later allocations start a fresh list.
        r = list.head;
        list.head = nullptr;
    }
    while (r) {
        memory_record* next = r->next;
        // The block's bytes up to its size are dumped with the report; only the record is freed.
        error_report(record, r->unit, r->file, r->line, error_kind_dump, "Memory Leak", r->block, r->size);
        std::free(r);
        r = next;
    }
}

std::size_t memory_live_count() {
    memory_list& list = the_list();
    std::lock_guard<std::mutex> hold(list.lock);
    std::size_t n = 0;
    for (memory_record* r = list.head; r; r = r->next) ++n;
    return n;
}

int error_report(int record, const char* unit, const char* file, int line, int kind, const char* message, ...) {
    // A zero record writes nothing and still returns 1.
    if (!record) return 1;
    // Built in a std::string (the general heap), never in tracked memory, so that
    // reporting does not change the list it may be reporting on.
    std::string info;
    va_list values;
    va_start(values, message);
    if (kind == error_kind_format) {
        va_list copy;
        va_copy(copy, values);
        // A first pass on a copy of the arguments measures the text; a null format or an empty
        // result returns 0 with nothing written.
        int length = message ? std::vsnprintf(nullptr, 0, message, copy) : -1;
        va_end(copy);
        if (length < 1) {
            va_end(values);
            return 0;
        }
        // One byte more for vsnprintf's terminator, then trimmed so info holds exactly length
        // characters.
        info.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(info.data(), info.size(), message, values);
        info.resize(static_cast<std::size_t>(length));
    } else if (kind == error_kind_dump) {
        // The dump kind reads exactly a const void* and then a std::uint64_t after message, so
        // callers must pass those types, such as std::uint64_t{0} instead of a plain 0.
        const auto* bytes = static_cast<const unsigned char*>(va_arg(values, const void*));
        std::uint64_t length = va_arg(values, std::uint64_t);
        info = message ? message : "";
        if (bytes) append_escaped(info, bytes, length);
    }
    va_end(values);
    // Any other kind leaves info empty but still writes a record.
    error_log_write(info.c_str(), unit, file, line);
    return 1;
}

int error_log_write(const char* text, const char* unit, const char* file, int line) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char time_text[32];
    // Local month, day and time of day only, with no year.
    std::snprintf(time_text, sizeof time_text, "%02d/%02d %02d:%02d:%02d", local.tm_mon + 1, local.tm_mday,
                  local.tm_hour, local.tm_min, local.tm_sec);
    char file_text[260];
    copy_text(file_text, sizeof file_text, file_name_part(file));
    char line_text[16];
    std::snprintf(line_text, sizeof line_text, "%d", line);

    // One entry is five labelled lines, each ended with CR LF, followed by a blank line that
    // separates it from the next entry.
    std::string entry;
    entry.reserve(std::strlen(text ? text : "") + 128);
    entry.append("TIME : ").append(time_text).append("\r\n");
    entry.append("INFO : ").append(text ? text : "").append("\r\n");
    entry.append("UNIT : ").append(unit ? unit : "").append("\r\n");
    entry.append("FILE : ").append(file_text).append("\r\n");
    entry.append("LINE : ").append(line_text).append("\r\n\r\n");
    return error_log_append(entry.data(), entry.size());
}
