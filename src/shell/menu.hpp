#pragma once

#include "platform/app/app.hpp"

#include <memory>

namespace quillane::shell {

// The setup hook: creates the Print item, hands it to PrintMenuItem, and
// installs the menu bar with the menu handler.
Result<void> setup_app(RunningApp& app);

// The menu bar: application menu, File, Edit, Window.
menu::MenuBar build_menu_bar(std::shared_ptr<menu::CustomItem> print_item);

// Prints the window "main" when "Print..." is chosen; ignores other items.
void handle_menu_event(RunningApp& app, const std::string& id);

}  // namespace quillane::shell
