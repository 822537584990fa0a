#pragma once

#include "platform/app/app.hpp"

#include <string>
#include <string_view>

namespace quillane::shell {

// Queues every document of an opened-documents event in OpenedFiles and
// announces it to the page with "file-opened". Ignores every other event.
void handle_run_event(RunningApp& app, const AppEvent& event);

// A document URL as a path: every "file://" removed, then percent-decoded when
// the decoded bytes are valid UTF-8 (else left as it was).
std::string path_from_url(std::string_view url);

}  // namespace quillane::shell
