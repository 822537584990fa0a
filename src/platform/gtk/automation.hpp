#pragma once

#include "gobject.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string>

namespace quillane::gtk {

// Lets WebDriver drive the web views of `context` (test builds started with
// --automation only). Each session is told the app's name and version and is
// handed `current_view()` when it asks for a web view to drive. The handlers
// stay connected while the returned connection lives.
[[nodiscard]] SignalConnection allow_automation(WebKitWebContext* context, std::string app_name,
                                                std::function<WebKitWebView*()> current_view);

}  // namespace quillane::gtk
