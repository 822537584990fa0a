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

// Whether the page holds changes to the library that are not stored yet, as
// it last said through set_save_state. Read when the window is asked to close.
enum class SaveState { saved, saving, unsaved };
struct PageSaveState {
    PoisonMutex<SaveState> state{SaveState::saved};
};

}  // namespace quillane::shell
