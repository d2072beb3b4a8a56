/*
 * Runs count indexed tasks on a fixed set of worker threads plus the calling thread. run publishes
 * the task under the mutex, bumps the generation and resets the packed atomic cursor. Each thread
 * then claims indices in take_tasks by compare-exchange until the cursor runs out or belongs to a
 * newer run, and the last finisher wakes run.
 */
#include "modelkit_workers.h"

#include <algorithm>

namespace modelkit {

worker_pool::worker_pool(int threads) {
    // Zero or less means one thread per reported core and never fewer than one; the total is
    // capped at 64. Worker i runs as thread i, and the caller is thread 0.
    if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    threads = std::min(threads, 64);
    for (int i = 1; i < threads; ++i) workers_.emplace_back([this, i] { work(i); });
}

worker_pool::~worker_pool() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& t : workers_) t.join();
}

void worker_pool::take_tasks(int thread, std::uint32_t generation, int count,
                             const std::function<void(int, int)>* task) {
    for (;;) {
        std::uint64_t cursor = cursor_.load();
        int index = static_cast<int>(cursor & 0xFFFFFFFFu);
        if (static_cast<std::uint32_t>(cursor >> 32) != generation || index >= count) return;
        if (!cursor_.compare_exchange_weak(cursor, cursor + 1)) continue;
        (*task)(index, thread);
        if (completed_.fetch_add(1) + 1 == count) {
            { std::lock_guard<std::mutex> lock(mutex_); }
            done_.notify_all();
        }
    }
}

void worker_pool::work(int thread) {
    std::uint32_t seen = 0;
    for (;;) {
        const std::function<void(int, int)>* task;
        int count;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_) return;
            seen = generation_;
            task = task_;
            count = count_;
        }
        if (task) take_tasks(thread, seen, count, task);
    }
}

void worker_pool::run(int count, const std::function<void(int, int)>& task) {
    if (count <= 0) return;
    if (workers_.empty() || count == 1) {
        for (int i = 0; i < count; ++i) task(i, 0);
        return;
    }
    std::uint32_t generation;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        task_ = &task;
        count_ = count;
        generation = ++generation_;
        completed_.store(0);
        cursor_.store(static_cast<std::uint64_t>(generation) << 32);
    }
    wake_.notify_all();
    take_tasks(0, generation, count, &task);
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&] { return completed_.load() == count; });
    task_ = nullptr;
    count_ = 0;
}

}  // namespace modelkit
