#pragma once

#include "platform/app/menu.hpp"
#include "platform/app/poison_mutex.hpp"

#include <memory>
#include <string>
#include <vector>

namespace quillane::shell {

// Paths of documents the desktop asked us to open, in arrival order, until the
// page collects them with get_pending_files. Written only by handle_run_event.
struct OpenedFiles {
    PoisonMutex<std::vector<std::string>> paths;
};

// The "Print..." item of the File menu, once setup_app has created it.
struct PrintMenuItem {
    PoisonMutex<std::shared_ptr<menu::CustomItem>> item;
};

}  // namespace quillane::shell
