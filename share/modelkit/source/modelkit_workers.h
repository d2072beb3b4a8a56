// A small pool of worker threads for the renderer's data-parallel stages.
//
// Threads: the pool's owner calls run() from one thread at a time (the thread
// that draws); run() hands out task numbers to the workers and to the calling
// thread itself and returns when every task has finished.  It never waits for
// a worker that has not started: on a busy machine a sleeping worker may wake
// late, and the caller then simply does the tasks itself.  Between runs the
// workers sleep on a condition variable.  Tasks must not call run() again.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace modelkit {

class worker_pool {
public:
    // threads: how many run tasks in all, the caller included; 0 = one per core.
    explicit worker_pool(int threads = 0);
    ~worker_pool();
    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    int thread_count() const { return static_cast<int>(workers_.size()) + 1; }
    // Calls task(index, thread) for every index in [0, count); thread is the
    // number (0 .. thread_count() - 1) of the thread running it.
    void run(int count, const std::function<void(int index, int thread)>& task);

private:
    void work(int thread);
    void take_tasks(int thread, std::uint32_t generation, int count, const std::function<void(int, int)>* task);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    // The current run, read by the workers under the mutex.
    const std::function<void(int, int)>* task_ = nullptr;
    int count_ = 0;
    std::uint32_t generation_ = 0;  // bumped by every run
    // The run's generation (high half) and next task number (low half): a
    // worker claims a task only while the generation is the one it was given.
    std::atomic<std::uint64_t> cursor_{0};
    std::atomic<int> completed_{0};
    bool stopping_ = false;
};

}  // namespace modelkit
