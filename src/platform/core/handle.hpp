#pragma once

#include <utility>

namespace quillane {

// Move-only owner of a C resource released by `Release` (sqlite3*, gchar*,
// GError*, ...). Adopt a pointer right after the call that allocated it, even
// when that call reported failure.
template <class T, auto Release>
class Handle {
public:
    Handle() = default;
    explicit Handle(T* raw) noexcept : m_raw(raw) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    Handle(Handle&& other) noexcept : m_raw(std::exchange(other.m_raw, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_raw, nullptr));
        return *this;
    }
    ~Handle() { reset(); }

    T* get() const noexcept { return m_raw; }
    T* release() noexcept { return std::exchange(m_raw, nullptr); }
    void reset(T* raw = nullptr) noexcept {
        if (T* old = std::exchange(m_raw, raw)) Release(old);
    }
    // For out-parameters such as `GError**` or `sqlite3**`.
    T** out() noexcept {
        reset();
        return &m_raw;
    }
    explicit operator bool() const noexcept { return m_raw != nullptr; }

private:
    T* m_raw = nullptr;
};

}  // namespace quillane
