#include "desktop.hpp"

#include "platform/glib/holders.hpp"

#include <gio/gio.h>

#include <memory>

namespace quillane::shell_service {

namespace {

Result<void> launch_default(const std::string& uri) {
    OwnedError error;
    if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, error.out()))
        return fail("cannot open " + uri + ": " + (error ? error.get()->message : "no handler"));
    return {};
}

// Without a file manager on the bus, the folder holding the item is the
// nearest thing to showing it.
Result<void> open_parent_folder(const std::string& path) {
    const auto file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    const auto parent = GRef<GFile>::adopt(g_file_get_parent(file.get()));
    const OwnedChars uri(g_file_get_uri(parent ? parent.get() : file.get()));
    if (auto opened = launch_default(uri.get()); !opened)
        return fail("no program could show " + path + " (" + opened.error().message + ")");
    return {};
}

struct PendingReveal {
    std::string path;
    std::function<void(Result<void>)> done;
};

void on_show_items_done(GObject* source, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(data));
    OwnedError error;
    const OwnedVariant reply(g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, error.out()));
    pending->done(reply ? Result<void>{} : open_parent_folder(pending->path));
}

class GioDesktop final : public Desktop {
public:
    void reveal(const std::string& absolute_path, std::function<void(Result<void>)> done) override {
        OwnedError error;
        const auto bus = GRef<GDBusConnection>::adopt(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, error.out()));
        if (!bus) return done(open_parent_folder(absolute_path));

        const auto file = GRef<GFile>::adopt(g_file_new_for_path(absolute_path.c_str()));
        const OwnedChars uri(g_file_get_uri(file.get()));
        const gchar* uris[] = {uri.get(), nullptr};
        // Asynchronous: the file manager may take a while to start, and the
        // main loop must not wait for it. GIO calls back in every case, and
        // the callback owns the pending request.
        g_dbus_connection_call(bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                               "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
                               G_DBUS_CALL_FLAGS_NONE, -1, nullptr, on_show_items_done,
                               new PendingReveal{absolute_path, std::move(done)});
    }

    Result<void> open_uri(const std::string& uri) override { return launch_default(uri); }
};

}  // namespace

std::unique_ptr<Desktop> make_gio_desktop() { return std::make_unique<GioDesktop>(); }

}  // namespace quillane::shell_service
