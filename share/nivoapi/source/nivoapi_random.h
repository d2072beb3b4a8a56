// SFMT-19937, the SIMD-oriented Fast Mersenne Twister (here in plain C++; the
// output is bit for bit that of the reference generator).
//
// Threads: the generator is process-wide and used by the main thread only.
#pragma once

#include <cstdint>

void random_seed(std::uint32_t seed);
std::uint32_t random_next();
