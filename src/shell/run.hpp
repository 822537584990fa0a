#pragma once

namespace quillane::shell {

// Starts Quillane: registers the services and shared state, builds the
// compiled-in context on its own thread, and runs the event loop until the
// last window closes. Does not return.
[[noreturn]] void run();

}  // namespace quillane::shell
