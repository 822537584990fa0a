#include "resize_edges.hpp"

#include "gobject.hpp"

#include <array>

namespace quillane::gtk {

namespace {

struct EdgeHandle {
    GdkWindowEdge edge;
    GtkAlign halign, valign;
    int width, height;  // -1 stretches along the edge
    const char* cursor;
};

constexpr int kE = kResizeEdgeWidth;
constexpr int kC = kResizeCornerSize;

// Corners last, so that they lie above the ends of the edges.
constexpr std::array<EdgeHandle, 8> kHandles{{
    {GDK_WINDOW_EDGE_NORTH, GTK_ALIGN_FILL, GTK_ALIGN_START, -1, kE, "n-resize"},
    {GDK_WINDOW_EDGE_SOUTH, GTK_ALIGN_FILL, GTK_ALIGN_END, -1, kE, "s-resize"},
    {GDK_WINDOW_EDGE_WEST, GTK_ALIGN_START, GTK_ALIGN_FILL, kE, -1, "w-resize"},
    {GDK_WINDOW_EDGE_EAST, GTK_ALIGN_END, GTK_ALIGN_FILL, kE, -1, "e-resize"},
    {GDK_WINDOW_EDGE_NORTH_WEST, GTK_ALIGN_START, GTK_ALIGN_START, kC, kC, "nw-resize"},
    {GDK_WINDOW_EDGE_NORTH_EAST, GTK_ALIGN_END, GTK_ALIGN_START, kC, kC, "ne-resize"},
    {GDK_WINDOW_EDGE_SOUTH_WEST, GTK_ALIGN_START, GTK_ALIGN_END, kC, kC, "sw-resize"},
    {GDK_WINDOW_EDGE_SOUTH_EAST, GTK_ALIGN_END, GTK_ALIGN_END, kC, kC, "se-resize"},
}};

// Kept on each handle as its edge plus one, so that no edge reads as null.
constexpr const char* kEdgeKey = "quillane-resize-edge";

gboolean on_press(GtkWidget* handle, GdkEventButton* event, gpointer) {
    if (event->type != GDK_BUTTON_PRESS || event->button != GDK_BUTTON_PRIMARY) return FALSE;
    GtkWidget* toplevel = gtk_widget_get_toplevel(handle);
    if (!GTK_IS_WINDOW(toplevel)) return FALSE;
    const auto edge = static_cast<GdkWindowEdge>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(handle), kEdgeKey)) - 1);
    gtk_window_begin_resize_drag(GTK_WINDOW(toplevel), edge, static_cast<gint>(event->button),
                                 static_cast<gint>(event->x_root), static_cast<gint>(event->y_root), event->time);
    return TRUE;
}

// The handle has no window of its own to draw: the cursor goes on the one the
// overlay made for it, which covers exactly the handle.
void on_realize(GtkWidget* handle, gpointer cursor_name) {
    GdkWindow* window = gtk_widget_get_window(handle);
    const auto cursor = GRef<GdkCursor>::adopt(
        gdk_cursor_new_from_name(gtk_widget_get_display(handle), static_cast<const char*>(cursor_name)));
    if (window && cursor) gdk_window_set_cursor(window, cursor.get());
}

// Connected with the overlay as the object that ends the connection.
gboolean on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer overlay) {
    const bool filled =
        event->new_window_state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);
    const OwnedList children(gtk_container_get_children(GTK_CONTAINER(overlay)));
    for (GList* c = children.get(); c; c = c->next)
        if (g_object_get_data(G_OBJECT(c->data), kEdgeKey)) gtk_widget_set_visible(GTK_WIDGET(c->data), !filled);
    return FALSE;
}

}  // namespace

GtkWidget* add_resize_edges(GtkWindow* window, GtkWidget* content) {
    GtkWidget* overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(overlay), content);
    for (const EdgeHandle& h : kHandles) {
        // An event box without a window of its own: it only catches input,
        // above whatever the content draws there.
        GtkWidget* handle = gtk_event_box_new();
        gtk_event_box_set_visible_window(GTK_EVENT_BOX(handle), FALSE);
        gtk_event_box_set_above_child(GTK_EVENT_BOX(handle), TRUE);
        gtk_widget_set_halign(handle, h.halign);
        gtk_widget_set_valign(handle, h.valign);
        gtk_widget_set_size_request(handle, h.width, h.height);
        gtk_widget_add_events(handle, GDK_BUTTON_PRESS_MASK);
        g_object_set_data(G_OBJECT(handle), kEdgeKey, GINT_TO_POINTER(h.edge + 1));
        g_signal_connect(handle, "button-press-event", G_CALLBACK(on_press), nullptr);
        g_signal_connect(handle, "realize", G_CALLBACK(on_realize), const_cast<char*>(h.cursor));
        gtk_overlay_add_overlay(GTK_OVERLAY(overlay), handle);
    }
    g_signal_connect_object(window, "window-state-event", G_CALLBACK(on_window_state), overlay, GConnectFlags{});
    return overlay;
}

}  // namespace quillane::gtk
