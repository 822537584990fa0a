#pragma once

#include "platform/core/invocation.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace quillane::testing {

// Stands in for the app's main loop in tests and benchmarks: services post
// their answers here from their worker threads, and the caller runs them on
// its own thread.
class MainQueue {
public:
    using Timeout = std::chrono::milliseconds;
    static constexpr Timeout kPatience = std::chrono::seconds(10);

    PostToMain poster() {
        return [this](std::function<void()> task) {
            {
                std::lock_guard lock(m_mutex);
                m_tasks.push_back(std::move(task));
            }
            m_wake.notify_one();
        };
    }

    // Runs one posted task; false when none arrives within `patience`.
    bool run_one(Timeout patience = kPatience) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait_for(lock, patience, [this] { return !m_tasks.empty(); })) return false;
            task = std::move(m_tasks.front());
            m_tasks.pop_front();
        }
        task();
        return true;
    }

    // Runs posted tasks until `done` holds; false when the queue stays empty
    // for `patience` before that.
    bool run_until(const std::function<bool()>& done, Timeout patience = kPatience) {
        while (!done())
            if (!run_one(patience)) return false;
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_tasks;
};

}  // namespace quillane::testing
