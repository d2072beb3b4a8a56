// A small pool of worker threads for the renderer's data-parallel stages.
//
// Threads: the pool's owner calls run() from one thread at a time (the thread
// that draws); run() hands out task numbers to the workers and to the calling
// thread itself and returns when every task has finished.  Between runs the
// workers sleep on a condition variable.  Tasks must not call run() again.
#pragma once

#include <atomic>
#include <condition_variable>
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
    void take_tasks(int thread);

    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    const std::function<void(int, int)>* task_ = nullptr;
    int count_ = 0;
    std::atomic<int> next_{0};
    int busy_ = 0;                 // workers still inside the current run
    unsigned long generation_ = 0;  // bumped by every run, so workers see new work
    bool stopping_ = false;
};

}  // namespace modelkit
