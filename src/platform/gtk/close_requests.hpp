#pragma once

#include "application.hpp"
#include "gobject.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <string_view>

namespace quillane::gtk {

// Answers the windows' requests to close (their close buttons, the menu's
// Quit) through the app's close guard: a window closes at once, after the
// guard stops waiting, or after the user agreed to lose their work. Once a
// close went through, later requests pass unasked. Main thread only.
class CloseRequests {
public:
    using FindWindow = std::function<GtkWindow*(std::string_view label)>;

    CloseRequests(platform::CloseGuard guard, RunningApp& app, FindWindow find_window);
    CloseRequests(const CloseRequests&) = delete;
    CloseRequests& operator=(const CloseRequests&) = delete;

    // Puts the window's close requests under the guard while the connection lives.
    [[nodiscard]] SignalConnection watch(GtkWindow* window, std::string label);

private:
    // True to keep the window open for now: the guard wants to wait or to
    // ask. The window is closed again once it may.
    bool hold(const std::string& label);
    void keep_asking(const std::string& label);
    void close_now(const std::string& label);
    void ask_before_closing(const std::string& label);

    platform::CloseGuard m_guard;
    RunningApp& m_app;
    FindWindow m_find_window;
    // A close is waiting for the guard or for the user's answer.
    bool m_pending = false;
    // The user or the guard let the windows close; later requests pass.
    bool m_allowed = false;
    // Last: deferred callbacks find this gone before any member is.
    LifeGuard<CloseRequests> m_life{this};
};

}  // namespace quillane::gtk
