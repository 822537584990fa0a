/*
 * Each thread waits on m_wake until a job is queued or the pool stops; submit queues under the
 * mutex and wakes one thread. The destructor moves queued jobs into a local deque, so they are
 * destroyed unrun after the joins.
 */
#include "worker_pool.hpp"

namespace quillane::fs {

WorkerPool::WorkerPool(std::size_t threads) {
    for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    std::deque<std::function<void()>> unrun;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        unrun.swap(m_jobs);
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void WorkerPool::submit(std::function<void()> job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void WorkerPool::work() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
            // A stopping pool leaves at once, even with jobs still queued.
            if (m_stopping) return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs outside the lock, so other threads can take jobs meanwhile.
        job();
    }
}

}  // namespace quillane::fs
