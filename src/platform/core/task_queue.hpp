#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillane {

// Worker threads that run tasks in arrival order (with one thread, one at a
// time). A task that throws does not end the process: the queue hands the
// exception's text, "internal error: ...", to the task's `failed`, on the
// worker thread, and goes on with the next task.
//
// The destructor lets running tasks finish and joins the threads; tasks still
// queued are destroyed unrun, on the destroying thread.
class TaskQueue {
public:
    using Task = std::function<void()>;
    using Failed = std::function<void(std::string error)>;

    explicit TaskQueue(std::size_t threads);
    TaskQueue(const TaskQueue&) = delete;
    TaskQueue& operator=(const TaskQueue&) = delete;
    ~TaskQueue();

    void submit(Task task, Failed failed);
    // The threads end once the tasks already submitted have run.
    void finish();
    // Every thread has ended (after `finish`). Any thread.
    bool finished() const;

private:
    struct Entry {
        Task task;
        Failed failed;
    };
    void work();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Entry> m_tasks;
    bool m_stopping = false;
    bool m_finishing = false;
    std::size_t m_running_threads = 0;
    std::vector<std::thread> m_threads;  // last: they start once everything above exists
};

}  // namespace quillane
