// A small program that writes config.ini through the host's own settings code
// over and over, each generation with its own marker values, so that a test
// can kill it at any moment and look at what is left on disk.
//   settings_writer <program folder>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <memory>

#include "mascot_data_file.h"
#include "mascot_system.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    auto s = std::make_unique<mascot_system>();  // every field zero
    std::snprintf(s->program_folder, sizeof s->program_folder, "%s", argv[1]);
    if (!config_file_read(s.get())) return 3;
    for (int generation = s->mascot_x + 1;; ++generation) {
        // Every placement value carries the generation: a complete file has them all equal.
        s->mascot_x = s->control_x = s->control_y = s->sheet_x = s->sheet_y = s->status_x = s->status_y =
            s->taskbar_fix = generation;
        if (!config_file_write(s.get())) return 4;
        std::printf("%d\n", generation);
        std::fflush(stdout);
    }
}
