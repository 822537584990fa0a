#include "file_drop.hpp"

#include "gobject.hpp"
#include "platform/app/wire_names.hpp"
#include "platform/core/uri_list.hpp"

#include <memory>
#include <string>

namespace quillane::gtk {

namespace {

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

bool offers_uri_list(GdkDragContext* context) {
    for (GList* t = gdk_drag_context_list_targets(context); t; t = t->next)
        if (GDK_POINTER_TO_ATOM(t->data) == uri_list_atom()) return true;
    return false;
}

// Copy where the source allows it, else a link; never a move, which would
// ask the source to delete its file once we have taken it.
GdkDragAction accepted_action(GdkDragContext* context) {
    if (!offers_uri_list(context)) return GdkDragAction(0);
    const GdkDragAction offered = gdk_drag_context_get_actions(context);
    if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
    if (offered & GDK_ACTION_LINK) return GDK_ACTION_LINK;
    return GdkDragAction(0);
}

Json css_position(GtkWidget* widget, gint x, gint y) {
    // Widget coordinates are the page's device-independent pixels before
    // the page zoom; the page measures after it.
    double zoom = webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(widget));
    if (zoom <= 0) zoom = 1;
    return Json{{"x", x / zoom}, {"y", y / zoom}};
}

// One view's drag in progress. GTK says "leave" just before "drop", so a leave
// is reported only when no drop follows within the same turn of the loop.
class DropTarget : public std::enable_shared_from_this<DropTarget> {
public:
    explicit DropTarget(DragEventSink sink) : m_sink(std::move(sink)) {}
    ~DropTarget() { cancel_leave(); }
    DropTarget(const DropTarget&) = delete;
    DropTarget& operator=(const DropTarget&) = delete;

    gboolean motion(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time) {
        cancel_leave();
        const Json position = css_position(widget, x, y);
        if (!m_inside) {
            m_inside = true;
            m_sink(wire::kDragEnter, Json{{"position", position}});
        }
        m_sink(wire::kDragOver, Json{{"position", position}});
        gdk_drag_status(context, accepted_action(context), time);
        return TRUE;
    }

    void leave() {
        if (!m_inside || m_leave_source != 0) return;
        auto* guard = new std::weak_ptr<DropTarget>(weak_from_this());
        m_leave_source = g_idle_add_full(
            G_PRIORITY_DEFAULT,
            [](gpointer data) -> gboolean {
                if (auto self = static_cast<std::weak_ptr<DropTarget>*>(data)->lock()) {
                    self->m_leave_source = 0;
                    self->finish_drag(wire::kDragLeave, Json(nullptr));
                }
                return G_SOURCE_REMOVE;
            },
            guard, [](gpointer data) { delete static_cast<std::weak_ptr<DropTarget>*>(data); });
    }

    gboolean drop(GtkWidget* widget, GdkDragContext* context, gint x, gint y, guint time) {
        cancel_leave();
        m_drop_position = css_position(widget, x, y);
        if (accepted_action(context) == 0) {
            gtk_drag_finish(context, FALSE, FALSE, time);
            finish_drag(wire::kDragLeave, Json(nullptr));
            return TRUE;
        }
        // The paths arrive in "drag-data-received".
        gtk_drag_get_data(widget, context, uri_list_atom(), time);
        return TRUE;
    }

    void received(GdkDragContext* context, GtkSelectionData* data, guint time) {
        std::vector<std::string> paths;
        if (gint length = 0; data && gtk_selection_data_get_target(data) == uri_list_atom()) {
            const guchar* bytes = gtk_selection_data_get_data_with_length(data, &length);
            if (bytes && length > 0)
                paths = local_paths_from_uri_list(
                    std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)),
                    g_get_host_name());
        }
        gtk_drag_finish(context, !paths.empty(), FALSE, time);
        finish_drag(wire::kDragDrop, Json{{"paths", paths}, {"position", m_drop_position}});
    }

private:
    void cancel_leave() {
        if (m_leave_source != 0) g_source_remove(std::exchange(m_leave_source, 0));
    }

    void finish_drag(std::string_view event, const Json& payload) {
        m_inside = false;
        m_sink(event, payload);
    }

    DragEventSink m_sink;
    bool m_inside = false;
    guint m_leave_source = 0;
    Json m_drop_position = Json{{"x", 0}, {"y", 0}};
};

}  // namespace

std::vector<SignalConnection> take_over_file_drops(WebKitWebView* view, DragEventSink sink) {
    GtkWidget* widget = GTK_WIDGET(view);
    // Our own drop site, with no default behaviour: the handlers below decide
    // everything, whatever WebKit set up before.
    GtkTargetEntry uri_list = {const_cast<gchar*>("text/uri-list"), 0, 0};
    gtk_drag_dest_set(widget, GtkDestDefaults(0), &uri_list, 1, GdkDragAction(GDK_ACTION_COPY | GDK_ACTION_LINK));

    // Each handler holds the target; it goes with the last of them.
    // Returning TRUE, or stopping the emission, keeps WebKit's own handlers
    // (which run last) from seeing the drag.
    auto target = std::make_shared<DropTarget>(std::move(sink));
    std::vector<SignalConnection> connections;
    connections.push_back(connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
        widget, "drag-motion", [target](GtkWidget* w, GdkDragContext* c, gint x, gint y, guint time) {
            return target->motion(w, c, x, y, time);
        }));
    connections.push_back(connect<void(GtkWidget*, GdkDragContext*, guint)>(
        widget, "drag-leave", [target](GtkWidget* w, GdkDragContext*, guint) {
            g_signal_stop_emission_by_name(w, "drag-leave");
            target->leave();
        }));
    connections.push_back(connect<gboolean(GtkWidget*, GdkDragContext*, gint, gint, guint)>(
        widget, "drag-drop", [target](GtkWidget* w, GdkDragContext* c, gint x, gint y, guint time) {
            return target->drop(w, c, x, y, time);
        }));
    connections.push_back(connect<void(GtkWidget*, GdkDragContext*, gint, gint, GtkSelectionData*, guint, guint)>(
        widget, "drag-data-received",
        [target](GtkWidget* w, GdkDragContext* c, gint, gint, GtkSelectionData* data, guint, guint time) {
            g_signal_stop_emission_by_name(w, "drag-data-received");
            target->received(c, data, time);
        }));
    return connections;
}

}  // namespace quillane::gtk
