#pragma once

#include <glib-object.h>

#include <utility>

namespace quillane::gtk {

// A counted reference to a GObject. `adopt` takes over a reference the caller
// already owns ("transfer full"); `retain` takes a new one ("transfer none").
template <class T>
class GRef {
public:
    GRef() = default;
    static GRef adopt(T* raw) { return GRef(raw); }
    static GRef retain(T* raw) {
        if (raw) g_object_ref(raw);
        return GRef(raw);
    }
    GRef(const GRef& other) : m_raw(other.m_raw) {
        if (m_raw) g_object_ref(m_raw);
    }
    GRef(GRef&& other) noexcept : m_raw(std::exchange(other.m_raw, nullptr)) {}
    GRef& operator=(GRef other) noexcept {
        std::swap(m_raw, other.m_raw);
        return *this;
    }
    ~GRef() {
        if (m_raw) g_object_unref(m_raw);
    }

    T* get() const noexcept { return m_raw; }
    explicit operator bool() const noexcept { return m_raw != nullptr; }

private:
    explicit GRef(T* raw) : m_raw(raw) {}
    T* m_raw = nullptr;
};

// Connects a C++ callable to a signal; the callable lives until the handler is
// disconnected or the instance is finalized.
template <class Fn, class Ret, class... Args>
gulong connect_impl(gpointer instance, const char* signal, Fn&& fn, Ret (*)(Args...)) {
    using Stored = std::decay_t<Fn>;
    auto* stored = new Stored(std::forward<Fn>(fn));
    auto trampoline = +[](Args... args, gpointer data) -> Ret { return (*static_cast<Stored*>(data))(args...); };
    return g_signal_connect_data(
        instance, signal, G_CALLBACK(trampoline), stored,
        [](gpointer data, GClosure*) { delete static_cast<Stored*>(data); }, GConnectFlags{});
}

// connect<Ret(Args...)>(instance, "signal", lambda): Args are the signal's
// parameters without the trailing user-data pointer.
template <class Signature, class Fn>
gulong connect(gpointer instance, const char* signal, Fn&& fn) {
    return connect_impl(instance, signal, std::forward<Fn>(fn), static_cast<Signature*>(nullptr));
}

}  // namespace quillane::gtk
