#pragma once

#include <string_view>

namespace quillane::gtk {

class WebWindow;

// The application's windows as GTK code needs them: with their GTK widgets,
// which the display-free `Window` does not show. Main thread only.
class WebWindows {
public:
    // Null once the window with this label is gone, or if there never was one.
    virtual WebWindow* find(std::string_view label) = 0;

protected:
    ~WebWindows() = default;
};

}  // namespace quillane::gtk
