// Version tests, load readings and the SFMT-19937 generator.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include <windows.h>

#include "nivoapi_random.h"
#include "nivoapi_system.h"

// Each known system has its own bit, while unknown minor or major numbers get bit 0; code is the
// value system_version_code_of is expected to return for that row.
TEST(SystemVersion, TableOfSystems) {
    struct {
        system_version version;
        unsigned bit;
        int code;
    } cases[] = {
        {{system_platform_9x, 4, 0}, 0x01, 1},   // Windows 95
        {{system_platform_9x, 4, 10}, 0x02, 2},  // 98
        {{system_platform_9x, 4, 90}, 0x04, 2},  // Me
        {{system_platform_9x, 4, 5}, 0, 0},
        {{system_platform_9x, 4, 50}, 0, 2},
        {{system_platform_9x, 5, 0}, 0, 4096},
        {{system_platform_nt, 3, 51}, 0, 4096},
        {{system_platform_nt, 4, 0}, 0x10, 4},
        {{system_platform_nt, 5, 1}, 0x20, 8},
        {{system_platform_nt, 6, 1}, 0x40, 8},
        {{system_platform_nt, 10, 0}, 0x80, 8},
        {{7, 10, 0}, 0, 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(system_version_bit(c.version), c.bit) << c.version.major << "." << c.version.minor;
        EXPECT_EQ(system_version_code_of(c.version), c.code) << c.version.major << "." << c.version.minor;
    }
    // The program mask leaves out the bits of the first 9x row and of NT 4.0 but includes the bit
    // of NT 10.0.
    EXPECT_EQ(system_version_mask_program & system_version_bit({system_platform_9x, 4, 0}), 0u);
    EXPECT_EQ(system_version_mask_program & system_version_bit({system_platform_nt, 4, 0}), 0u);
    EXPECT_NE(system_version_mask_program & system_version_bit({system_platform_nt, 10, 0}), 0u);
    EXPECT_NE(system_version_accepted(system_version_mask_program), 0u) << "the running system is accepted";
}

TEST(SystemCpu, FirstCallPrimesAndOutliersKeepTheLastLoad) {
    system_cpu_state state;
    int percent = -1;
    // The first step only stores the counters and returns 1 without writing the percent.
    EXPECT_EQ(system_cpu_usage_step(state, {1000, 0, 2}, &percent), 1);
    EXPECT_EQ(percent, -1) << "the first reading only primes";
    // 100 ticks passed, 50 idle summed over 2 processors: 75% busy.
    EXPECT_EQ(system_cpu_usage_step(state, {1100, 50, 2}, &percent), 1);
    EXPECT_EQ(percent, 75);
    // An idle machine.
    EXPECT_EQ(system_cpu_usage_step(state, {1200, 250, 2}, &percent), 1);
    EXPECT_EQ(percent, 0);
    EXPECT_EQ(system_cpu_usage_step(state, {1300, 300, 2}, &percent), 1);
    EXPECT_EQ(percent, 75);
    // Clock set back: the difference is not positive, the last load is kept.
    percent = -1;
    // The tick difference is 900 - 1300, below zero, so the percent keeps 75 and the call still
    // returns 1.
    EXPECT_EQ(system_cpu_usage_step(state, {900, 350, 2}, &percent), 1);
    EXPECT_EQ(percent, 75);
    // A load computed outside 0..100 (idle grew faster than time) keeps the last load.
    EXPECT_EQ(system_cpu_usage_step(state, {1000, 100350, 2}, &percent), 1);
    EXPECT_EQ(percent, 75);
    // A null result pointer makes the step return 0.
    EXPECT_EQ(system_cpu_usage_step(state, {1100, 100400, 2}, nullptr), 0);

    // The live counters: first call primes, second measures within 0..100.
    int live = -1;
    ASSERT_EQ(system_cpu_usage(&live), 1);
    EXPECT_EQ(live, -1);
    Sleep(50);
    // The second live reading may still be -1, so only the range from -1 to 100 is required.
    ASSERT_EQ(system_cpu_usage(&live), 1);
    EXPECT_GE(live, -1);
    EXPECT_LE(live, 100);
}

TEST(SystemMemory, ReportsUsedBelowTotal) {
    double used = -1, total = -1;
    ASSERT_EQ(system_memory_usage(&used, &total), 1);
    EXPECT_GT(total, 0);
    EXPECT_GE(used, 0);
    EXPECT_LE(used, total);
    // Null outputs are accepted and still return 1.
    EXPECT_EQ(system_memory_usage(nullptr, nullptr), 1);
}

// Reference outputs of the published SFMT-19937 generator (init_gen_rand).
TEST(Random, MatchesTheReferenceGenerator) {
    struct {
        std::uint32_t seed;
        std::vector<std::uint32_t> first;
    } cases[] = {
        {1234,
         {3440181298u, 1564997079u, 1510669302u, 2930277156u, 1452439940u, 3796268453u, 423124208u, 2143818589u,
          3827219408u, 2987036003u, 2674978610u, 1536842514u}},
        {0,
         {772581976u, 265233418u, 1048142482u, 1602309670u, 3373935053u, 3413705399u, 3210284462u, 863469473u,
          3245518687u, 498391845u}},
        {2147483647u,
         {904772199u, 1064192912u, 1906522326u, 4285143873u, 547006276u, 44221428u, 2785557915u, 3086200219u,
          3882166955u, 1307696526u}},
        {2147483648u,
         {3802665797u, 2348422453u, 77172185u, 2594230312u, 3860939425u, 3189465778u, 2298123692u, 2355150791u,
          1308024730u, 4017304374u}},
    };
    for (auto& c : cases) {
        // Seeding resets the generator, so each case starts from its own first output.
        random_seed(c.seed);
        for (size_t i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(random_next(), c.first[i]) << "seed " << c.seed << " output " << i;
    }
}

TEST(Random, RegeneratesAfterAllWordsAreUsedAndReseedRepeats) {
    random_seed(4321);
    std::vector<std::uint32_t> run;
    // 1300 outputs cross two block boundaries at 624 and 1248, so the generator regenerates its
    // block twice.
    for (int i = 0; i < 1300; ++i) run.push_back(random_next());
    // Past 624 outputs a fresh block follows; it must not repeat the first.
    EXPECT_NE(std::vector<std::uint32_t>(run.begin(), run.begin() + 624),
              std::vector<std::uint32_t>(run.begin() + 624, run.begin() + 1248));
    // Reseeding with the same value must reproduce the whole run, including the regenerated
    // blocks.
    random_seed(4321);
    for (int i = 0; i < 1300; ++i) ASSERT_EQ(random_next(), run[static_cast<size_t>(i)]) << i;
}
