#pragma once

namespace quillane::shell {

// Starts Quillane: registers the services and shared state, builds the
// compiled-in context on its own thread, and runs the event loop until the
// last window closes. Answers the exit status once every service has ended.
int run();

}  // namespace quillane::shell
