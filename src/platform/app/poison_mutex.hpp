#pragma once

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>

namespace quillane {

// A mutex around a value that stays locked for good once a holder has left by
// an exception: the value may be half-changed, so every later lock stops the
// program instead of working on it.
template <class T>
class PoisonMutex {
public:
    explicit PoisonMutex(T value = T{}) : m_value(std::move(value)) {}

    class Guard {
    public:
        Guard(std::mutex& mutex, bool& poisoned, T& value)
            : m_lock(mutex), m_poisoned(poisoned), m_value(value), m_exceptions(std::uncaught_exceptions()) {
            if (m_poisoned) {
                std::fputs("fatal: a shared record's lock is poisoned\n", stderr);
                std::abort();
            }
        }
        ~Guard() {
            if (std::uncaught_exceptions() > m_exceptions) m_poisoned = true;
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

        T& operator*() { return m_value; }
        T* operator->() { return &m_value; }

    private:
        std::unique_lock<std::mutex> m_lock;
        bool& m_poisoned;
        T& m_value;
        int m_exceptions;
    };

    Guard lock() { return Guard(m_mutex, m_poisoned, m_value); }

private:
    std::mutex m_mutex;
    bool m_poisoned = false;
    T m_value;
};

}  // namespace quillane
