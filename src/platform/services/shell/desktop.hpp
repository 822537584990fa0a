#pragma once

#include "platform/core/result.hpp"

#include <functional>
#include <memory>
#include <string>

namespace quillane::shell_service {

// What the process service asks of the desktop. Main thread only.
class Desktop {
public:
    virtual ~Desktop() = default;
    // Shows the file or folder selected in the file manager, and tells `done`
    // (always, once, on the main thread, perhaps before returning) whether a
    // program took the request or none could show it.
    virtual void reveal(const std::string& absolute_path, std::function<void(Result<void>)> done) = 0;
    // Opens a link with the desktop's default handler for its scheme.
    virtual Result<void> open_uri(const std::string& uri) = 0;
};

// Reveals through the file manager's D-Bus interface
// (org.freedesktop.FileManager1.ShowItems on the session bus), else opens the
// parent folder with the default handler; opens links with the default
// handler.
std::unique_ptr<Desktop> make_gio_desktop();

}  // namespace quillane::shell_service
