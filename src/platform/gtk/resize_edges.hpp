#pragma once

#include <gtk/gtk.h>

namespace quillane::gtk {

// How wide the band along each edge is that resizes the window, and how far
// a corner's square reaches along its two edges, in pixels.
inline constexpr int kResizeEdgeWidth = 4;
inline constexpr int kResizeCornerSize = 12;

// A window without the desktop's frame has nothing to take hold of to resize
// it: lays thin bands over `content` along its four edges and squares at its
// corners, each with its resize cursor, that start the window manager's
// resize (or GTK's own, where none offers one) on a press of the first
// button. The bands are hidden while the window is maximized or full screen.
// Returns the widget that takes `content`'s place in the window; everything
// belongs to that widget and goes with it.
GtkWidget* add_resize_edges(GtkWindow* window, GtkWidget* content);

}  // namespace quillane::gtk
