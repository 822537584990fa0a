#pragma once

#include "platform/glib/holders.hpp"

#include <glib-object.h>

#include <memory>
#include <type_traits>
#include <utility>

namespace quillane::gtk {

// Runs `fn` once when the main loop is idle. The loop owns the callable and
// frees it through the source's destroy notify, whether it ran or not.
template <class Fn>
guint run_when_idle(Fn&& fn, gint priority = G_PRIORITY_DEFAULT_IDLE) {
    using Stored = std::decay_t<Fn>;
    return g_idle_add_full(
        priority,
        [](gpointer data) -> gboolean {
            (*static_cast<Stored*>(data))();
            return G_SOURCE_REMOVE;
        },
        new Stored(std::forward<Fn>(fn)), [](gpointer data) { delete static_cast<Stored*>(data); });
}

// Lets a deferred callback find out whether its object still exists. The
// object keeps the guard as a member; callbacks hold a `Watch` and ask for the
// object when they run, getting null once it is gone. Main thread only.
template <class T>
class LifeGuard {
public:
    explicit LifeGuard(T* self) : m_self(std::make_shared<T*>(self)) {}
    LifeGuard(const LifeGuard&) = delete;
    LifeGuard& operator=(const LifeGuard&) = delete;

    class Watch {
    public:
        T* get() const {
            auto self = m_self.lock();
            return self ? *self : nullptr;
        }

    private:
        friend class LifeGuard;
        explicit Watch(std::weak_ptr<T*> self) : m_self(std::move(self)) {}
        std::weak_ptr<T*> m_self;
    };
    Watch watch() const { return Watch(m_self); }

private:
    std::shared_ptr<T*> m_self;
};

// One handler connected to a signal. Move-only; disconnects the handler when
// it goes, unless the instance went first (it holds a weak reference to tell).
// Whoever keeps the connection decides how long the handler may run, so a
// handler may use what its keeper owns.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, gulong id) : m_instance(static_cast<GObject*>(instance)), m_id(id) {}
    SignalConnection(SignalConnection&& other) noexcept
        : m_instance(std::move(other.m_instance)), m_id(std::exchange(other.m_id, 0)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            m_instance = std::move(other.m_instance);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    ~SignalConnection() { disconnect(); }

    void disconnect() noexcept {
        if (const auto instance = m_instance.get();
            instance && m_id && g_signal_handler_is_connected(instance.get(), m_id))
            g_signal_handler_disconnect(instance.get(), m_id);
        keep_for_instance_life();
    }
    // Leaves the handler connected for the rest of the instance's life. Only
    // for a handler that owns everything it uses.
    void keep_for_instance_life() noexcept {
        m_instance = {};
        m_id = 0;
    }

private:
    GWeak<GObject> m_instance;
    gulong m_id = 0;
};

template <class Fn, class Ret, class... Args>
SignalConnection connect_impl(gpointer instance, const char* signal, Fn&& fn, Ret (*)(Args...)) {
    using Stored = std::decay_t<Fn>;
    auto* stored = new Stored(std::forward<Fn>(fn));
    auto trampoline = +[](Args... args, gpointer data) -> Ret { return (*static_cast<Stored*>(data))(args...); };
    const gulong id = g_signal_connect_data(
        instance, signal, G_CALLBACK(trampoline), stored,
        [](gpointer data, GClosure*) { delete static_cast<Stored*>(data); }, GConnectFlags{});
    return SignalConnection(instance, id);
}

// connect<Ret(Args...)>(instance, "signal", lambda): Args are the signal's
// parameters without the trailing user-data pointer. The callable lives until
// the handler is disconnected (by the connection) or the instance is
// finalized.
template <class Signature, class Fn>
[[nodiscard]] SignalConnection connect(gpointer instance, const char* signal, Fn&& fn) {
    return connect_impl(instance, signal, std::forward<Fn>(fn), static_cast<Signature*>(nullptr));
}

}  // namespace quillane::gtk
