/*
 * Acts as a small window manager over its own Xlib connection. The connection claims substructure
 * redirect on the root window, then pump drains queued events: it grants map and configure
 * requests unchanged, answers _NET_WM_STATE client messages by rewriting that property, and unmaps
 * windows asked into iconic state. Maximized state per window is kept in a map that toggle
 * requests read. The public class forwards each call to the hidden Connection, and callers should
 * check running() first, since a failed open leaves the display null.
 */
#include "window_manager.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <map>
#include <vector>

namespace quillane::testing {

struct TinyWindowManager::Connection {
    Connection() : m_display(XOpenDisplay(nullptr)) {
        if (!m_display) return;
        m_root = DefaultRootWindow(m_display);
        m_state = XInternAtom(m_display, "_NET_WM_STATE", False);
        m_vert = XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        m_horz = XInternAtom(m_display, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        m_change_state = XInternAtom(m_display, "WM_CHANGE_STATE", False);
        // Redirecting substructure makes the server send children's map and configure requests
        // here instead of carrying them out; XSync puts the selection into effect before
        // construction ends.
        XSelectInput(m_display, m_root, SubstructureRedirectMask | SubstructureNotifyMask);
        XSync(m_display, False);
    }
    ~Connection() {
        if (m_display) XCloseDisplay(m_display);
    }
    bool running() const { return m_display != nullptr; }

    void pump() {
        while (XPending(m_display)) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == MapRequest) {
                XMapWindow(m_display, e.xmaprequest.window);
            } else if (e.type == ConfigureRequest) {
                const auto& r = e.xconfigurerequest;
                // Fields follow XWindowChanges order (x, y, width, height, border_width, sibling,
                // stack_mode), and value_mask picks which of them apply.
                XWindowChanges changes{r.x, r.y, r.width, r.height, r.border_width, r.above, r.detail};
                XConfigureWindow(m_display, r.window, static_cast<unsigned>(r.value_mask), &changes);
            } else if (e.type == ClientMessage && e.xclient.message_type == m_state) {
                toggle_maximized(e.xclient.window, e.xclient.data.l[0]);
            } else if (e.type == ClientMessage && e.xclient.message_type == m_change_state &&
                       e.xclient.data.l[0] == IconicState) {
                XUnmapWindow(m_display, e.xclient.window);
            }
        }
        XFlush(m_display);
    }

    void toggle_maximized(::Window window, long action) {
        // Any _NET_WM_STATE message counts as maximize, whatever atoms it names: 0 removes, 1
        // adds, 2 toggles; for example, 2 on a window never seen reads false and turns on.
        const bool on = action == 1 || (action == 2 && !m_maximized[window]);
        m_maximized[window] = on;
        std::vector<Atom> atoms;
        if (on) atoms = {m_vert, m_horz};
        // Replacing with an empty list leaves the property present but empty, which reads as not
        // maximized.
        XChangeProperty(m_display, window, m_state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(atoms.data()), static_cast<int>(atoms.size()));
    }

    Display* m_display;
    ::Window m_root = 0;
    Atom m_state = 0, m_vert = 0, m_horz = 0, m_change_state = 0;
    std::map<::Window, bool> m_maximized;
};

TinyWindowManager::TinyWindowManager() : m_x(std::make_unique<Connection>()) {}
TinyWindowManager::~TinyWindowManager() = default;
bool TinyWindowManager::running() const { return m_x->running(); }
void TinyWindowManager::pump() { m_x->pump(); }
// Lets a test poll this descriptor for events and call pump only when it is readable.
int TinyWindowManager::connection_fd() const { return ConnectionNumber(m_x->m_display); }

}  // namespace quillane::testing
