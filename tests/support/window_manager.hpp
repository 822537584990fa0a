#pragma once

#include <memory>

namespace quillane::testing {

// Just enough of a window manager for GTK to see its windows maximized and
// minimized under a bare X server: it maps and configures windows as asked,
// answers a maximize request by setting _NET_WM_STATE, and a minimize request
// by unmapping the window. Runs on its own connection; call pump() from the
// test's loop. (Xlib stays in the .cpp: its macros clash with other headers.)
class TinyWindowManager {
public:
    TinyWindowManager();
    ~TinyWindowManager();
    TinyWindowManager(const TinyWindowManager&) = delete;
    TinyWindowManager& operator=(const TinyWindowManager&) = delete;

    bool running() const;
    void pump();
    // For waiting on the connection's events.
    int connection_fd() const;

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
};

}  // namespace quillane::testing
