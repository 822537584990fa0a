#pragma once

#include "gobject.hpp"
#include "platform/app/window_style.hpp"

#include <gtk/gtk.h>

#include <array>
#include <functional>

namespace quillane::gtk {

// Makes a real window look like its NativeWindowStyle. The three standard
// buttons are native buttons laid over the window's content (an overlay whose
// main child is the web view) at their frames, so the title bar the page draws
// holds them. Where the screen composites windows the window draws with an
// alpha channel: a style that is not opaque and clips its content to rounded
// corners makes the corners transparent and the web view's own background
// clear, so the page's rounded container shows through; a shadow is drawn
// around the content. Without compositing the corners stay square and there
// is no shadow.
//
// Create it before the window is realized (the alpha channel is chosen then).
// Main thread only; the widgets belong to the window, and once the window is
// gone apply() does nothing.
class WindowStyler {
public:
    struct Actions {
        std::function<void()> close;
        std::function<void()> minimize;
        std::function<void()> toggle_maximize;
        // Lets the content draw without a background of its own (true) or
        // with its usual one; may be empty.
        std::function<void(bool clear)> clear_content_background;
    };

    // What the buttons do to `window`: close it, minimize it, maximize or
    // restore it. The buttons live inside the window, so they cannot outlive it.
    static Actions acting_on(GtkWindow* window);

    WindowStyler(GtkWindow* window, GtkOverlay* overlay, Actions actions);
    ~WindowStyler();
    WindowStyler(const WindowStyler&) = delete;
    WindowStyler& operator=(const WindowStyler&) = delete;

    // The style of the window as created with this style mask.
    NativeWindowStyle initial_style(std::uint64_t style_mask) const;
    void apply(const NativeWindowStyle& style);

    GtkWidget* button(NativeWindowStyle::Button which) const { return m_buttons[which]; }
    // The width of the shadow drawn around the content, in pixels; 0 for none.
    int shadow_width() const { return m_shadow; }
    // Where a button with this frame goes in the overlay, whose top edge is
    // the title bar's.
    static GdkRectangle widget_place(const NativeWindowStyle::Frame& frame);

private:
    void place_buttons(const NativeWindowStyle& style);
    gboolean draw(cairo_t* cr);

    GtkWindow* m_window;
    GtkOverlay* m_overlay;
    Actions m_actions;
    bool m_composited = false;
    std::array<GtkWidget*, 3> m_buttons{};
    NativeWindowStyle m_style;
    int m_shadow = 0;
    bool m_first_apply = true;
    std::array<SignalConnection, 3> m_button_clicks;
    // Last: disconnected before anything their handlers use goes.
    SignalConnection m_position_handler;
    SignalConnection m_draw_handler;
    SignalConnection m_state_handler;
};

}  // namespace quillane::gtk
