// Tracked memory and the error.log records it writes.
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <thread>
#include <vector>

#include "nivoapi_memory.h"
#include "test_support.h"

namespace {

// One error.log record, split into its five values.  Lines end in CR CR LF on
// disk because the record's CR LF goes through a text-mode stream.
struct log_record {
    std::string time, info, unit, file, line;
};

std::vector<log_record> parse_log(const std::string& text) {
    std::vector<log_record> records;
    static const std::regex pattern(
        "TIME : ([^\r\n]*)\r\r\nINFO : ([^\r\n]*)\r\r\nUNIT : ([^\r\n]*)\r\r\nFILE : ([^\r\n]*)\r\r\n"
        "LINE : ([^\r\n]*)\r\r\n\r\r\n");
    for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it)
        records.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4], (*it)[5]});
    return records;
}

class MemoryLog : public ::testing::Test {
protected:
    void SetUp() override { error_log_clear(); }
    void TearDown() override { error_log_clear(); }
    std::vector<log_record> records() { return parse_log(error_log_contents()); }
};

}  // namespace

TEST_F(MemoryLog, OverrunIsReportedAtReleaseWithTheAllocationSite) {
    auto* block = static_cast<char*>(memory_malloc(4, "alloc.unit", "C:\\src\\maker.cpp", 17));
    ASSERT_NE(block, nullptr);
    std::memcpy(block, "ab\ncd", 5);  // one byte past the user area
    memory_free(block, "free.unit", "C:\\src\\freer.cpp", 99, 1);

    auto log = records();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].info,
              "Buffer Overflow"
              "ab\\nc")
        << "the dump covers the user area";
    EXPECT_EQ(log[0].unit, "alloc.unit");
    EXPECT_EQ(log[0].file, "maker.cpp");
    EXPECT_EQ(log[0].line, "17");
    EXPECT_TRUE(std::regex_match(log[0].time, std::regex(R"(\d\d/\d\d \d\d:\d\d:\d\d)"))) << log[0].time;
    EXPECT_EQ(memory_live_count(), 0u);
}

TEST_F(MemoryLog, BadReleasesAreRecordedOnlyWithTheSwitchOn) {
    memory_free(nullptr, "u", "x\\y.cpp", 1, 0);
    int local = 0;
    memory_free(&local, "u", "x\\y.cpp", 2, 0);
    EXPECT_EQ(error_log_contents(), "") << "switch off must not even create the log";

    memory_free(nullptr, "u", "x\\y.cpp", 3, 1);
    void* block = memory_malloc(8, "u", "x\\y.cpp", 4);
    memory_free(block, "u", "x\\y.cpp", 5, 1);
    memory_free(block, "u", "nobackslash.cpp", 6, 1);  // second release of the same block

    auto log = records();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].info, "Null Pointer Free");
    EXPECT_EQ(log[0].line, "3");
    EXPECT_EQ(log[1].info, "No Collect Free");
    EXPECT_EQ(log[1].file, "");  // no separator in the source path
}

TEST_F(MemoryLog, LeakReportDumpsEscapedContentsAndForgetsRecords) {
    size_t before = memory_live_count();
    auto* block = static_cast<char*>(memory_malloc(3, "leaky.dll", "a\\leak.cpp", 7));
    block[0] = 'a';
    block[1] = 'b';
    block[2] = 0;
    ASSERT_EQ(memory_live_count(), before + 1);
    // Everything else alive in this process (gtest's own) is untracked, so the
    // report holds just this block.
    ASSERT_EQ(before, 0u);
    memory_report_leaks(1);
    auto log = records();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].info,
              "Memory Leak"
              "ab\\0");
    EXPECT_EQ(log[0].unit, "leaky.dll");
    EXPECT_EQ(memory_live_count(), 0u);
    std::free(block);  // the report leaves the block itself alone
}

TEST_F(MemoryLog, ReallocCopiesOrRefusesAsRecorded) {
    auto* block = static_cast<char*>(memory_malloc(4, "u", "f", 1));
    std::memcpy(block, "wxyz", 4);
    auto* bigger = static_cast<char*>(memory_realloc(block, 8, "u", "f", 2, 1));
    ASSERT_NE(bigger, nullptr);
    EXPECT_EQ(std::string(bigger, 4), "wxyz");
    auto* smaller = static_cast<char*>(memory_realloc(bigger, 2, "u", "f", 3, 1));
    EXPECT_EQ(std::string(smaller, 2), "wx");
    EXPECT_EQ(memory_live_count(), 1u);
    EXPECT_EQ(records().size(), 0u);

    // A block of size 0 is valid; resizing it is refused and the old block kept.
    void* empty = memory_malloc(0, "u", "f", 4);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::memcmp(empty, "EOM", 3), 0) << "the guard starts at the first byte";
    void* fresh = memory_realloc(empty, 16, "u", "f", 5, 1);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(memory_live_count(), 3u);
    ASSERT_EQ(records().size(), 1u);
    EXPECT_EQ(records()[0].info, "No Collect Realloc");

    memory_free(empty, "u", "f", 6, 1);
    memory_free(fresh, "u", "f", 7, 1);
    memory_free(smaller, "u", "f", 8, 1);
    EXPECT_EQ(memory_live_count(), 0u);
}

TEST_F(MemoryLog, FormattedReportsAndEmptyTexts) {
    EXPECT_EQ(error_report(1, "u", "d\\f.cpp", 12, error_kind_format, "value %d of %s", 5, "five"), 1);
    EXPECT_EQ(error_report(1, "u", "d\\f.cpp", 13, error_kind_format, "%s", ""), 0);
    EXPECT_EQ(error_report(1, "u", "d\\f.cpp", 14, 9, "ignored"), 1);
    auto log = records();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].info, "value 5 of five");
    EXPECT_EQ(log[1].info, "");
}

// Plug-ins enter the host's list from their own threads (the engine's worker):
// concurrent use must neither lose nor corrupt records.
TEST_F(MemoryLog, ConcurrentUseKeepsTheListWhole) {
    auto churn = [](int seed) {
        std::vector<void*> live;
        for (int i = 0; i < 2000; ++i) {
            live.push_back(memory_malloc(static_cast<unsigned>(16 + (i + seed) % 64), "t", "f", i));
            if (live.size() > 8) {
                memory_free(live.front(), "t", "f", i, 1);
                live.erase(live.begin());
            }
        }
        for (void* p : live) memory_free(p, "t", "f", 0, 1);
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(churn, t);
    for (auto& t : threads) t.join();
    EXPECT_EQ(memory_live_count(), 0u);
    EXPECT_EQ(error_log_contents(), "");
}
