#pragma once

#include "platform/core/handle.hpp"

#include <glib-object.h>

#include <memory>
#include <type_traits>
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

namespace release {
inline void chars(gchar* text) { g_free(text); }
inline void error(GError* error) { g_error_free(error); }
inline void string_list(GSList* list) { g_slist_free_full(list, g_free); }
}  // namespace release

// Owners of GLib's plain allocations: a string, an error, a list of strings.
using OwnedChars = Handle<gchar, release::chars>;
using OwnedError = Handle<GError, release::error>;
using OwnedStringList = Handle<GSList, release::string_list>;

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
