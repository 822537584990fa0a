#pragma once

#include "platform/core/result.hpp"

#include <string>

namespace quillane::shell {

// Whether `path` may go to the Trash: an absolute path, without a hidden
// component (as given or once its folders are resolved), to an existing
// regular file (not a link) with a Markdown extension. Failures name the path
// and the reason.
Result<void> check_trash_target(const std::string& path);

// Moves one Markdown file of the library to the desktop's trash, where the
// user can restore it. Checks the path first; never deletes a file. Main
// thread; the move itself is a rename on the file's own file system.
Result<void> move_to_trash(const std::string& path);

}  // namespace quillane::shell
