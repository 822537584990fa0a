#pragma once

#include "platform/core/result.hpp"
#include "platform/glib/holders.hpp"

#include <gio/gio.h>

#include <string>
#include <vector>

namespace quillane::gtk {

// The words after the program name, as the process was started. The platform
// reads them itself, so the program's entry point takes nothing.
std::vector<std::string> command_line_words();

// Registers `app` on the session bus as the one instance of its id. Without a
// session bus there is no single instance to forward to: it carries on as
// the only one, with a warning. Fails when even that registration fails.
Result<void> register_single_instance(GApplication* app);

// When another instance already runs, hands it `documents` (or just raises
// it, when there are none), waits until the request is on the wire and
// answers true: this process has nothing more to do.
bool hand_over_to_running_instance(GApplication* app, const std::vector<GRef<GFile>>& documents);

}  // namespace quillane::gtk
