#pragma once

#include "platform/app/menu.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>

#include <functional>
#include <string>
#include <vector>

namespace quillane::platform {

struct MenuCallbacks {
    std::function<void(const std::string& id)> on_custom;
    std::function<gtk::WebWindow*()> active_window;
    std::function<void()> about;
    // Shows the finished menu bar in every window.
    std::function<void(GMenuModel*)> show;
};

// Renders the menu bar as the application's GMenuModel, with an action per
// item and the items' accelerators; replaces the menu bar installed before.
// The callbacks run while the returned connections live.
Result<std::vector<gtk::SignalConnection>> install_menu_bar(GtkApplication* app, menu::MenuBar bar,
                                                            const std::string& app_name, MenuCallbacks callbacks);

}  // namespace quillane::platform
