#pragma once

#include "platform/core/handle.hpp"

#include <gio/gio.h>

#include <memory>
#include <utility>

// Owners of GLib's resources, for every folder that calls GLib or GIO. A
// resource is held by one of these from the call that made it; nothing else
// releases it.
namespace quillane {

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

// A weak reference to a GObject, for a holder that may outlive it. Copies
// share it; `get` answers a strong reference while the object lives, else
// an empty one. Any thread.
template <class T>
class GWeak {
public:
    GWeak() = default;
    explicit GWeak(T* object) : m_ref(new GWeakRef{}, clear) { g_weak_ref_init(m_ref.get(), object); }

    GRef<T> get() const { return m_ref ? GRef<T>::adopt(static_cast<T*>(g_weak_ref_get(m_ref.get()))) : GRef<T>(); }

private:
    static void clear(GWeakRef* ref) {
        g_weak_ref_clear(ref);
        delete ref;
    }
    // Heap-held: GLib keeps the weak reference's address.
    std::shared_ptr<GWeakRef> m_ref;
};

namespace release {
inline void chars(gchar* text) { g_free(text); }
inline void error(GError* error) { g_error_free(error); }
inline void string_list(GSList* list) { g_slist_free_full(list, g_free); }
inline void list(GList* list) { g_list_free(list); }
inline void object_list(GSList* list) { g_slist_free_full(list, g_object_unref); }
inline void attached_source(GSource* source) {
    g_source_destroy(source);
    g_source_unref(source);
}
}  // namespace release

// Plain allocations and the boxed types with a release function of their own.
using OwnedChars = Handle<gchar, release::chars>;
using OwnedError = Handle<GError, release::error>;
using OwnedStringList = Handle<GSList, release::string_list>;
using OwnedBytes = Handle<GBytes, g_bytes_unref>;
using OwnedVariant = Handle<GVariant, g_variant_unref>;
using OwnedUri = Handle<GUri, g_uri_unref>;
using OwnedChecksum = Handle<GChecksum, g_checksum_free>;
using OwnedSource = Handle<GSource, g_source_unref>;
// A list whose items belong to someone else: only its cells are freed.
using OwnedList = Handle<GList, release::list>;
// A list holding a reference to each of its objects.
using OwnedObjectList = Handle<GSList, release::object_list>;
// A source attached to a main context: letting it go also takes it off the
// context, so its callback never runs afterwards.
using AttachedSource = Handle<GSource, release::attached_source>;

}  // namespace quillane
