#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillane::page_scripts {

// The attribute that marks an element as the handle that moves the window.
inline constexpr std::string_view kMoveWindowAttribute = "data-quillane-move-window";

// Scripts added to every page of the application, in this order, before the
// page's own: the bridge (call, callbacks for events), then the
// scripts of the services: dialogs (alert and confirm), the web view (print),
// the window (move handle), the process service's and the URL-opening
// service's link clicks.
std::vector<std::string> all();

}  // namespace quillane::page_scripts
