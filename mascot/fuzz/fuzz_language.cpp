// Language files: every group's text looked up by number (the sheets' by
// control number too), into buffers small and large.  A text found always
// fits its buffer; one not found leaves a number there.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_text.h"
#include "mascot_language_text.h"
#include "nivoapi_memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text = fuzz_text(data, size);
    static const int groups[] = {language_group_labels,
                                 4098,
                                 4104,
                                 4111,
                                 4112,
                                 language_group_menu_main,
                                 language_group_menu_information,
                                 language_group_dialog_main,
                                 language_group_dialog_sheet,
                                 0};
    static const int numbers[] = {0, 1, 2, 17, 1101, 100001, 101201, -1};
    for (int group : groups)
        for (int number : numbers)
            for (std::size_t room : {std::size_t(4), std::size_t(1024)}) {
                char buffer[1024];
                int found = language_text_find(text.c_str(), group, number, buffer, room);
                if (std::strlen(buffer) >= room) std::abort();
                // Not found: a number stands there (the sheets' item number
                // once the sheet was found), as much of it as fits.
                if (!found && buffer[std::strspn(buffer, "-0123456789")] != 0) std::abort();
            }
    if (memory_live_count() != 0) std::abort();
    return 0;
}
