/*
 * Draws client-side chrome for a window that shows a web view: round close, minimize and maximize
 * buttons placed as overlay children, and, on a compositing screen with an RGBA visual, a
 * transparent window with a soft shadow and rounded content. acting_on supplies the GTK actions
 * the buttons run. The constructor decides composited mode once and connects the draw,
 * window-state and overlay-position handlers. apply stores a NativeWindowStyle in m_style and
 * updates buttons, background clearing, shadow margins and redraw, and draw and the position
 * handler read what apply stored. Weak pointers null m_window and m_overlay when GTK destroys
 * them, so apply stops quietly.
 */
#include "window_styler.hpp"

#include "gobject.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quillane::gtk {

namespace {

// Shadow width in pixels on each side of the content.
constexpr int kShadowWidth = 16;

struct ButtonLook {
    const char* name;     // widget name, also the CSS id
    const char* tooltip;  // also the accessible name
    const char* colour;
};
// Indexed by button index b, so the order must follow the close, miniaturize, maximize order used
// in place_buttons.
constexpr std::array<ButtonLook, 3> kLooks{{
    {"quillane-close-button", "Close", "#ff5f57"},
    {"quillane-minimize-button", "Minimize", "#febc2e"},
    {"quillane-maximize-button", "Maximize", "#28c840"},
}};

// Round buttons in the usual colours, without the theme's padding and minimum
// size, so that a button is exactly as large as its frame.
void style_button(GtkWidget* button, const ButtonLook& look) {
    // One provider per button, on that button's own style context, so each gets its own colour.
    const auto provider = GRef<GtkCssProvider>::adopt(gtk_css_provider_new());
    const std::string css = std::string(
                                "button { min-width: 0; min-height: 0; padding: 0; margin: 0; border: none;"
                                " border-radius: 50%; box-shadow: none; background-image: none;"
                                " background-color: ") +
                            look.colour + "; } button:hover { background-color: shade(" + look.colour +
                            ", 0.85); } button:active { background-color: shade(" + look.colour + ", 0.7); }";
    // Hover darkens the colour to 0.85 of its value and a press darkens it to 0.7.
    gtk_css_provider_load_from_data(provider.get(), css.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(button), GTK_STYLE_PROVIDER(provider.get()),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_widget_set_name(button, look.name);
    gtk_widget_set_tooltip_text(button, look.tooltip);
    // The buttons take no keyboard focus, so clicking one leaves focus where it was.
    gtk_widget_set_can_focus(button, FALSE);
    if (AtkObject* accessible = gtk_widget_get_accessible(button)) atk_object_set_name(accessible, look.tooltip);
}

void rounded_rectangle(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is clamped to half the shorter side; for example, w 40, h 10 and r 8 give r 5,
    // and a negative r gives 0.
    r = std::clamp(r, 0.0, std::min(w, h) / 2);
    constexpr double quarter = std::numbers::pi / 2;
    // A new sub-path keeps cairo from joining a line from the previous point; the four arcs go
    // top-right, bottom-right, bottom-left and top-left.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -quarter, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, quarter);
    cairo_arc(cr, x + r, y + h - r, r, quarter, 2 * quarter);
    cairo_arc(cr, x + r, y + r, r, 2 * quarter, 3 * quarter);
    cairo_close_path(cr);
}

// Corners are rounded only for a non-opaque style with a content layer that is wanted, present and
// masks to its bounds.
bool clips_corners(const NativeWindowStyle& s) {
    return !s.opaque && s.content_wants_layer && s.content_layer && s.content_layer->masks_to_bounds;
}

}  // namespace

// The actions hold the raw window pointer, so they must not run after the window is destroyed.
WindowStyler::Actions WindowStyler::acting_on(GtkWindow* window) {
    return {
        .close = [window] { gtk_window_close(window); },
        .minimize = [window] { gtk_window_iconify(window); },
        .toggle_maximize =
            [window] {
                if (gtk_window_is_maximized(window)) gtk_window_unmaximize(window);
                else gtk_window_maximize(window);
            },
        .clear_content_background = {},
    };
}

WindowStyler::WindowStyler(GtkWindow* window, GtkOverlay* overlay, Actions actions)
    : m_window(window), m_overlay(overlay), m_actions(std::move(actions)) {
    // Either may be destroyed before this object; the pointers then read null.
    g_object_add_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
    g_object_add_weak_pointer(G_OBJECT(m_overlay), reinterpret_cast<gpointer*>(&m_overlay));
    GdkScreen* screen = gtk_widget_get_screen(GTK_WIDGET(window));
    GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
    // Composited mode is settled once: it needs an RGBA visual, a compositor, and a window not yet
    // realized, since a visual cannot change after realize.
    m_composited = rgba && gdk_screen_is_composited(screen) && !gtk_widget_get_realized(GTK_WIDGET(window));
    if (m_composited) {
        gtk_widget_set_visual(GTK_WIDGET(window), rgba);
        gtk_widget_set_app_paintable(GTK_WIDGET(window), TRUE);
        // The custom draw handler exists only in composited mode; otherwise GTK paints the window
        // as usual.
        m_draw_handler = connect<gboolean(GtkWidget*, cairo_t*)>(
            window, "draw", [this](GtkWidget*, cairo_t* cr) -> gboolean { return draw(cr); });
        // A maximized or full-screen window has no room for a shadow.
        m_state_handler = connect<gboolean(GtkWidget*, GdkEventWindowState*)>(
            window, "window-state-event", [this](GtkWidget*, GdkEventWindowState*) -> gboolean {
                // Re-applying the current style recomputes the shadow, which depends on the
                // maximized, full-screen and tiled states.
                apply(m_style);
                return FALSE;
            });
    }
    // The overlay asks this handler for the position of each child; only buttons that have a frame
    // in the current style are placed here, and other children get the default placement.
    m_position_handler = connect<gboolean(GtkOverlay*, GtkWidget*, GdkRectangle*)>(
        overlay, "get-child-position", [this](GtkOverlay*, GtkWidget* child, GdkRectangle* place) -> gboolean {
            for (std::size_t b = 0; b < m_buttons.size(); ++b) {
                if (child != m_buttons[b] || !m_style.buttons[b]) continue;
                *place = widget_place(*m_style.buttons[b]);
                return TRUE;
            }
            return FALSE;
        });
}

// The weak pointers are removed only while their objects still live; once GTK nulled a pointer
// there is nothing to remove.
WindowStyler::~WindowStyler() {
    // The window may be on its way out, its children not yet: nothing of ours
    // may run after this (the connections go with the members).
    if (m_overlay) g_object_remove_weak_pointer(G_OBJECT(m_overlay), reinterpret_cast<gpointer*>(&m_overlay));
    if (m_window) g_object_remove_weak_pointer(G_OBJECT(m_window), reinterpret_cast<gpointer*>(&m_window));
}

// A content layer exists only in composited mode, so corners are never clipped without a
// compositor.
NativeWindowStyle WindowStyler::initial_style(std::uint64_t style_mask) const {
    NativeWindowStyle style;
    style.set_style_mask(style_mask);
    if (m_composited) style.content_layer = NativeWindowStyle::Layer{};
    return style;
}

// The frame's y counts up from the bottom of the title bar, while GTK counts down from the top, so
// the top is kTitlebarHeight − y − height; with a 28-pixel bar, y 7 and height 14 give a top of 7.
// Width and height are at least 1.
GdkRectangle WindowStyler::widget_place(const NativeWindowStyle::Frame& frame) {
    const int height = std::max(1, static_cast<int>(std::lround(frame.height)));
    return {static_cast<int>(std::lround(frame.x)),
            static_cast<int>(std::lround(NativeWindowStyle::kTitlebarHeight - frame.y)) - height,
            std::max(1, static_cast<int>(std::lround(frame.width))), height};
}

void WindowStyler::apply(const NativeWindowStyle& style) {
    if (!m_window || !m_overlay) return;
    // Repeated calls with the same offsets, one per resize, cost nothing.
    const bool buttons_changed = style.buttons != m_style.buttons || m_first_apply;
    m_first_apply = false;
    m_style = style;
    if (buttons_changed) place_buttons(style);

    // Without compositing, only the buttons follow the style.
    if (!m_composited) return;
    // A non-opaque style asks the view to clear its background so that the window's drawing shows
    // through.
    if (m_actions.clear_content_background) m_actions.clear_content_background(!style.opaque);
    // An unrealized window has no GDK state and counts as neither maximized nor tiled.
    const GdkWindowState state = gtk_widget_get_realized(GTK_WIDGET(m_window))
                                     ? gdk_window_get_state(gtk_widget_get_window(GTK_WIDGET(m_window)))
                                     : GdkWindowState(0);
    const bool filled = state & (GDK_WINDOW_STATE_MAXIMIZED | GDK_WINDOW_STATE_FULLSCREEN | GDK_WINDOW_STATE_TILED);
    // A shadow of 16 pixels is drawn only when the style wants one and the window does not fill
    // its area.
    const int shadow = style.has_shadow && !filled ? kShadowWidth : 0;
    // Margins and the window manager's shadow width change only when the width does, not on every
    // apply.
    if (shadow != m_shadow) {
        m_shadow = shadow;
        if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(m_window))) {
            gtk_widget_set_margin_start(child, shadow);
            gtk_widget_set_margin_end(child, shadow);
            gtk_widget_set_margin_top(child, shadow);
            gtk_widget_set_margin_bottom(child, shadow);
        }
        // Tells the window manager that the margin is shadow, not window.
        if (GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(m_window)))
            gdk_window_set_shadow_width(gdk, shadow, shadow, shadow, shadow);
    }
    gtk_widget_queue_draw(GTK_WIDGET(m_window));
}

void WindowStyler::place_buttons(const NativeWindowStyle& style) {
    for (std::size_t b = 0; b < m_buttons.size(); ++b) {
        // A button is created when its frame appears and destroyed when it disappears; existing
        // buttons are kept and only repositioned.
        if (style.buttons[b] && !m_buttons[b]) {
            GtkWidget* button = gtk_button_new();
            style_button(button, kLooks[b]);
            std::function<void()>* action = b == NativeWindowStyle::kClose         ? &m_actions.close
                                            : b == NativeWindowStyle::kMiniaturize ? &m_actions.minimize
                                                                                   : &m_actions.toggle_maximize;
            // The action is copied when the button is made, so a later change to m_actions does
            // not reach existing buttons.
            m_button_clicks[b] = connect<void(GtkButton*)>(button, "clicked", [fn = *action](GtkButton*) {
                if (fn) fn();
            });
            gtk_overlay_add_overlay(m_overlay, button);
            gtk_widget_show(button);
            m_buttons[b] = button;
        } else if (!style.buttons[b] && m_buttons[b]) {
            m_button_clicks[b].disconnect();
            gtk_widget_destroy(m_buttons[b]);
            m_buttons[b] = nullptr;
        }
    }
    // Queuing a resize makes the overlay ask for the button positions again.
    gtk_widget_queue_resize(GTK_WIDGET(m_overlay));
}

gboolean WindowStyler::draw(cairo_t* cr) {
    const double w = gtk_widget_get_allocated_width(GTK_WIDGET(m_window));
    const double h = gtk_widget_get_allocated_height(GTK_WIDGET(m_window));
    const double s = m_shadow;
    const double radius = clips_corners(m_style) ? m_style.content_layer->corner_radius : 0;

    cairo_save(cr);
    // The SOURCE operator with a transparent colour wipes the whole surface, including the last
    // frame's shadow.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);

    // A soft edge: rings that darken towards the content.
    for (int i = 0; i < m_shadow; ++i) {
        // Ring i has alpha 0.03 × t², where t = (i + 1) / 16: the outer ring is nearly invisible,
        // and the innermost ring gets 0.03. The filled rings overlap, so the shade builds up
        // towards the content.
        const double t = static_cast<double>(i + 1) / s;
        rounded_rectangle(cr, i, i + 2, w - 2 * i, h - 2 * i - 2, std::max(radius, 0.0) + s - i);
        cairo_set_source_rgba(cr, 0, 0, 0, 0.03 * t * t);
        cairo_fill(cr);
    }

    // Left in place for the children that draw after this handler. The menu
    // bar has no background of its own: it shows the window's.
    rounded_rectangle(cr, s, s, w - 2 * s, h - 2 * s, radius);
    cairo_clip(cr);
    // The theme background is drawn inside the rounded clip; returning FALSE lets the children
    // draw on top of it.
    gtk_render_background(gtk_widget_get_style_context(GTK_WIDGET(m_window)), cr, s, s, w - 2 * s, h - 2 * s);
    return FALSE;
}

}  // namespace quillane::gtk
