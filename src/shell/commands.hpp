#pragma once

#include "platform/app/app.hpp"

#include <string>
#include <vector>

namespace quillane::shell {

// The page's calls of the shell's own commands (the six of the window, the
// pending documents and printing, `move_to_trash`, and `set_save_state`
// {state: "saved" | "saving" | "unsaved"}, by which the page says whether
// changes to the library wait to be stored). Returns false for any other
// command name (matched exactly), leaving the answer to the bridge.
bool dispatch_command(RunningApp& app, Window& caller, const std::string& command, const Json& args,
                      Responder& respond);

// Empties the queue of opened documents and answers what it held; announces the
// first path again with "file-opened".
std::vector<std::string> get_pending_files(RunningApp& app);
Result<void> set_print_enabled(RunningApp& app, bool enabled);
// Runs the page's print function in the window's web view, for `job` (the
// page says whether it prints or saves a PDF, and which document it shows).
Result<void> print_document(Window& window, PrintJob job = {});
// The job a print_document call asks for: {output?: "printer" | "pdf",
// documentName?: text}; both may be left out.
Result<PrintJob> read_print_job(const Json& args);
// Records what the page said through set_save_state.
Result<void> set_save_state(RunningApp& app, std::string_view state);

}  // namespace quillane::shell
