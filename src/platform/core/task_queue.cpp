/*
 * Each thread made by the constructor runs work, which waits on m_wake for a task or a flag, pops
 * from the front under the mutex and runs the task outside it. After finish, threads drain the
 * queue and then exit. The destructor instead takes the queued tasks out and stops each thread
 * once its current task ends. m_running_threads counts the threads still in the loop, and finished
 * reads that count.
 */
#include "task_queue.hpp"

#include <exception>

namespace quillane {

TaskQueue::TaskQueue(std::size_t threads) : m_running_threads(threads) {
    for (std::size_t i = 0; i < threads; ++i) m_threads.emplace_back([this] { work(); });
}

TaskQueue::~TaskQueue() {
    // The swap empties the queue under the lock, so a woken worker finds nothing to run, and the
    // taken tasks are destroyed only after the joins.
    std::deque<Entry> unrun;
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        unrun.swap(m_tasks);
    }
    m_wake.notify_all();
    for (std::thread& thread : m_threads) thread.join();
}

void TaskQueue::submit(Task task, Failed failed) {
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(Entry{std::move(task), std::move(failed)});
    }
    m_wake.notify_one();
}

void TaskQueue::finish() {
    {
        std::lock_guard lock(m_mutex);
        m_finishing = true;
    }
    m_wake.notify_all();
}

bool TaskQueue::finished() const {
    std::lock_guard lock(m_mutex);
    return m_running_threads == 0;
}

void TaskQueue::work() {
    for (;;) {
        Entry entry;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || m_finishing || !m_tasks.empty(); });
            // Stopping ends a thread at once; finishing ends it only when the queue is empty.
            if (m_stopping || m_tasks.empty()) {
                --m_running_threads;
                return;
            }
            entry = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        try {
            entry.task();
        } catch (const std::exception& error) {
            if (entry.failed) entry.failed(std::string("internal error: ") + error.what());
        } catch (...) {
            if (entry.failed) entry.failed("internal error: unknown exception");
        }
    }
}

}  // namespace quillane
