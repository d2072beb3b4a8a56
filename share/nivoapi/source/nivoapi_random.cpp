/*
 * Implements SFMT-19937 over one process-wide state of 156 words of 128 bits, read as 624 words of
 * 32 bits. random_seed fills the words from the seed by a multiplicative recurrence, then adjusts
 * them with certify_period. random_next hands out the words in order and runs regenerate, which
 * computes the next block in place, once all 624 have been used. A random_next call before any
 * seed first seeds with 4357.
 */
#include "nivoapi_random.h"

namespace {

// Parameters of SFMT-19937.
constexpr int mexp = 19937;
constexpr int n128 = mexp / 128 + 1;  // 156 words of 128 bits
constexpr int n32 = n128 * 4;         // 624 words of 32 bits
constexpr int pos1 = 122;
constexpr int sl1 = 18;
constexpr int sl2 = 1;  // in bytes
constexpr int sr1 = 11;
constexpr int sr2 = 1;  // in bytes
constexpr std::uint32_t msk[4] = {0xdfffffefU, 0xddfecb7fU, 0xbffaffffU, 0xbffffff6U};
constexpr std::uint32_t parity[4] = {0x00000001U, 0x00000000U, 0x00000000U, 0x13c9e684U};

struct w128 {
    std::uint32_t u[4];
};

struct sfmt_state {
    w128 state[n128];
    int index = n32;
    bool seeded = false;
    // Index i maps to 128-bit word i / 4, lane i % 4, so 32-bit word 5 is state[1].u[1].
    std::uint32_t& word(int i) { return state[i / 4].u[i % 4]; }
} generator;

// Treats the four lanes as one 128-bit number with u[0] lowest and shifts it by whole bytes. bytes
// must lie between 1 and 7, because 0 or 8 would shift a 64-bit value by 64 bits.
w128 shift_left_128(const w128& in, int bytes) {
    std::uint64_t th = (static_cast<std::uint64_t>(in.u[3]) << 32) | in.u[2];
    std::uint64_t tl = (static_cast<std::uint64_t>(in.u[1]) << 32) | in.u[0];
    std::uint64_t oh = (th << (bytes * 8)) | (tl >> (64 - bytes * 8));
    std::uint64_t ol = tl << (bytes * 8);
    return {{static_cast<std::uint32_t>(ol), static_cast<std::uint32_t>(ol >> 32), static_cast<std::uint32_t>(oh),
             static_cast<std::uint32_t>(oh >> 32)}};
}

w128 shift_right_128(const w128& in, int bytes) {
    std::uint64_t th = (static_cast<std::uint64_t>(in.u[3]) << 32) | in.u[2];
    std::uint64_t tl = (static_cast<std::uint64_t>(in.u[1]) << 32) | in.u[0];
    std::uint64_t oh = th >> (bytes * 8);
    std::uint64_t ol = (tl >> (bytes * 8)) | (th << (64 - bytes * 8));
    return {{static_cast<std::uint32_t>(ol), static_cast<std::uint32_t>(ol >> 32), static_cast<std::uint32_t>(oh),
             static_cast<std::uint32_t>(oh >> 32)}};
}

void recursion(w128& r, const w128& a, const w128& b, const w128& c, const w128& d) {
    w128 x = shift_left_128(a, sl2);
    w128 y = shift_right_128(c, sr2);
    // Each new word mixes a, a shifted left by sl2 bytes, b shifted right by sr1 bits per lane and
    // masked, c shifted right by sr2 bytes, and d shifted left by sl1 bits per lane.
    for (int i = 0; i < 4; ++i) r.u[i] = a.u[i] ^ x.u[i] ^ ((b.u[i] >> sr1) & msk[i]) ^ y.u[i] ^ (d.u[i] << sl1);
}

void regenerate(sfmt_state& s) {
    const w128* r1 = &s.state[n128 - 2];
    const w128* r2 = &s.state[n128 - 1];
    int i = 0;
    // The first 34 words (n128 - pos1) take b from further ahead in the old block; the rest wrap
    // to words already renewed in this pass. r1 and r2 start at the last two words and then trail
    // the word just written.
    for (; i < n128 - pos1; ++i) {
        recursion(s.state[i], s.state[i], s.state[i + pos1], *r1, *r2);
        r1 = r2;
        r2 = &s.state[i];
    }
    for (; i < n128; ++i) {
        recursion(s.state[i], s.state[i], s.state[i + pos1 - n128], *r1, *r2);
        r1 = r2;
        r2 = &s.state[i];
    }
}

// Makes sure the state lies in the full period.
void certify_period(sfmt_state& s) {
    std::uint32_t inner = 0;
    for (int i = 0; i < 4; ++i) inner ^= s.word(i) & parity[i];
    // The first four words, masked by parity, are folded into bit 0; an odd result means the state
    // is already on the full period.
    for (int i = 16; i > 0; i >>= 1) inner ^= inner >> i;
    if (inner & 1) return;
    // Otherwise the lowest bit set in parity is flipped, here bit 0 of word 0, which turns the
    // parity odd.
    for (int i = 0; i < 4; ++i) {
        std::uint32_t work = 1;
        for (int j = 0; j < 32; ++j, work <<= 1) {
            if (work & parity[i]) {
                s.word(i) ^= work;
                return;
            }
        }
    }
}

}  // namespace

void random_seed(std::uint32_t seed) {
    generator.word(0) = seed;
    for (int i = 1; i < n32; ++i) {
        std::uint32_t previous = generator.word(i - 1);
        generator.word(i) = 1812433253U * (previous ^ (previous >> 30)) + static_cast<std::uint32_t>(i);
    }
    // Setting index to n32 makes the next random_next regenerate before it reads.
    generator.index = n32;
    generator.seeded = true;
    certify_period(generator);
}

std::uint32_t random_next() {
    // An unseeded generator would repeat zeros; fall back to a fixed seed.
    if (!generator.seeded) random_seed(4357);
    if (generator.index >= n32) {
        regenerate(generator);
        generator.index = 0;
    }
    // Returns the current word and moves index on; the regeneration above keeps index below n32
    // here.
    return generator.word(generator.index++);
}
