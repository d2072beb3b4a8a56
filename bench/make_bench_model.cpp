// make_bench_model <folder>
//
// Writes the benchmark's textured model (about 20k vertices, 30k faces) with
// its textures and motions into folder, for `modelrender --bench`.
#include <cstdio>

#include "bench_model.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_bench_model <folder>\n");
        return 2;
    }
    if (!bench_model::write_textured_character(argv[1])) {
        std::fprintf(stderr, "make_bench_model: cannot write into %s\n", argv[1]);
        return 1;
    }
    return 0;
}
