#include "menu.hpp"

#include "commands.hpp"
#include "log.hpp"
#include "state.hpp"

namespace quillane::shell {

using menu::Role;
using menu::Separator;

menu::MenuBar build_menu_bar(std::shared_ptr<menu::CustomItem> print_item) {
    menu::MenuBar bar;
    bar.submenus.push_back(
        {"Quillane", {Role::About, Separator{}, Role::Hide, Role::HideOthers, Role::ShowAll, Separator{}, Role::Quit}});
    bar.submenus.push_back({"File", {std::move(print_item), Separator{}, Role::CloseWindow}});
    bar.submenus.push_back(
        {"Edit", {Role::Undo, Role::Redo, Separator{}, Role::Cut, Role::Copy, Role::Paste, Role::SelectAll}});
    bar.submenus.push_back({"Window", {Role::Minimize, Role::Zoom}});
    return bar;
}

Result<void> setup_app(RunningApp& app) {
    log_line("🚀 App setup started");
    auto print_item = std::make_shared<menu::CustomItem>("print", "Print...", false, "Cmd+P");
    {
        auto slot = app.shared<PrintMenuItem>().item.lock();
        *slot = print_item;
    }
    if (auto installed = app.set_menu_bar(build_menu_bar(print_item)); !installed) return installed;
    app.on_menu_choice(handle_menu_event);
    return {};
}

void handle_menu_event(RunningApp& app, const std::string& id) {
    if (id != "print") return;
    if (Window* main = app.window("main")) (void)print_document(*main);
}

}  // namespace quillane::shell
