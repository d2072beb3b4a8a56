// The checks at load: a broken script file or word list is written to the
// error log with its path and what is wrong with it (each would otherwise be
// passed over in silence by every event).  A broken config.ini is reported by
// its read (sorvik_settings_read).
#include <fstream>
#include <sstream>

#include "nivoapi_memory.h"
#include "nivoapi_string.h"
#include "sorvik_intelligence.h"
#include "sorvik_main.h"
#include "sorvik_platform.h"
#include "sorvik_script.h"

namespace {

// The file's bytes; false when it cannot be opened (none yet).
bool read_bytes(const char* path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

}  // namespace

void sorvik_script_files_check() {
    for (int i = 0; i < sorvik_script_files; ++i) {
        char name[40];
        std::string text;
        string_format(name, sizeof name, "scripts/script%03d.xml", i);
        if (!sorvik_read_file(name, text)) break;
        const char* missing = sorvik_script_missing(text.c_str());
        if (*missing)
            error_report(
                1, SORVIK_UNIT, __FILE__, __LINE__, error_kind_format,
                "%s\\scripts\\script%03d.xml: the script file is cut off or is not one; this part was not found: %s",
                sorvik_dll.folder, i, missing);
    }
}

void sorvik_word_list_check() {
    char path[260];
    std::string bytes;
    if (!string_format_fit(path, sizeof path, "%s\\%s", sorvik_dll.folder, "intelligence.txt")) return;
    if (!read_bytes(path, bytes)) return;  // no word list: nothing to answer from, nothing broken
    if (!sorvik_word_list_is_text(bytes))
        error_report(1, SORVIK_UNIT, __FILE__, __LINE__, error_kind_format,
                     "%s: the word list is not text (UTF-8 without NUL bytes); typed words are not answered from it",
                     path);
}
