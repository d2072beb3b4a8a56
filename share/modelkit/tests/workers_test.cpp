// The renderer's worker pool: every task of a run runs exactly once, and run()
// returns only after all of them finished, however many runs follow.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "modelkit_workers.h"

using modelkit::worker_pool;

TEST(WorkerPool, RunsEveryTaskOnceAndWaitsForAll) {
    for (int threads : {1, 2, 4}) {
        SCOPED_TRACE(threads);
        worker_pool pool(threads);
        EXPECT_EQ(pool.thread_count(), threads);
        for (int round = 0; round < 300; ++round) {
            int count = round % 37;  // includes 0 and 1
            std::vector<std::atomic<int>> runs(static_cast<std::size_t>(count));
            std::atomic<int> bad_thread{0};
            pool.run(count, [&](int index, int thread) {
                if (thread < 0 || thread >= threads) ++bad_thread;
                if (index % 7 == 0) std::this_thread::yield();  // uneven tasks
                ++runs[static_cast<std::size_t>(index)];
            });
            // Read right after run(): a task still running would show as 0.
            for (int i = 0; i < count; ++i)
                ASSERT_EQ(runs[static_cast<std::size_t>(i)].load(), 1) << "task " << i << " of round " << round;
            EXPECT_EQ(bad_thread.load(), 0);
        }
    }
}
