// make_starter <program-folder> [character-name] [theme-name]
// Writes the starter character and theme into a program folder.
#include <cstdio>

#include "starter_content.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: make_starter <program-folder> [character] [theme]\n");
        return 2;
    }
    const char* character = argc > 2 ? argv[2] : "starter";
    const char* theme = argc > 3 ? argv[3] : "starter";
    if (!starter::write_character(argv[1], character) || !starter::write_theme(argv[1], theme)) {
        std::fprintf(stderr, "make_starter: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
