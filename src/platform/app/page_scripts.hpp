#pragma once

#include <string>
#include <vector>

namespace quillane::page_scripts {

// Scripts added to every page of the application, in this order, before the
// page's own: the bridge (call, callbacks for events), then the
// scripts of the services: dialogs (alert and confirm), the web view (print),
// the window (move handle), the process service's and the URL-opening
// service's link clicks.
std::vector<std::string> all();

}  // namespace quillane::page_scripts
