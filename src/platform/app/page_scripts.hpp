#pragma once

#include <string>
#include <vector>

namespace quillane::page_scripts {

// Scripts added to every page of the application, before the page's own: the
// services' behaviours in the page, dialogs (alert and confirm), the web view
// (print), the window (move handle), the process service's and the
// URL-opening service's link clicks. They call native through the page's own
// bridge client, once the page has published it (wire::kPageClient).
std::vector<std::string> all();

}  // namespace quillane::page_scripts
