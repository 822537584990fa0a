#pragma once

#include "platform/core/result.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

// The menu bar as plain data. The GTK layer renders it as a GMenuModel with
// actions; everything here is testable without a display.
namespace quillane::menu {

// A menu item of the application's own, chosen by id in the menu handler.
// Shared: the menu bar and whoever switches it on and off hold the same item.
class CustomItem {
public:
    CustomItem(std::string id, std::string label, bool enabled, std::string accelerator);

    const std::string& id() const { return m_id; }
    const std::string& label() const { return m_label; }
    const std::string& accelerator() const { return m_accelerator; }
    bool enabled() const { return m_enabled; }

    // Changes the state and tells the renderer, if one is attached.
    Result<void> set_enabled(bool enabled);
    // The renderer's hook; called on the main thread with each new state.
    void attach(std::function<Result<void>(bool)> on_enabled_changed);

private:
    std::string m_id;
    std::string m_label;
    std::string m_accelerator;
    bool m_enabled;
    std::function<Result<void>(bool)> m_on_enabled_changed;
};

// Standard items whose label, shortcut and action come from the platform.
enum class Role {
    About,
    Hide,
    HideOthers,
    ShowAll,
    Quit,
    CloseWindow,
    Undo,
    Redo,
    Cut,
    Copy,
    Paste,
    SelectAll,
    Minimize,
    Zoom
};

struct Separator {
    bool operator==(const Separator&) const = default;
};

using Entry = std::variant<std::shared_ptr<CustomItem>, Role, Separator>;

struct Submenu {
    std::string label;
    std::vector<Entry> entries;
};

struct MenuBar {
    std::vector<Submenu> submenus;
};

// How a standard item shows on this desktop: its label and GTK accelerator
// (empty for none). No value for roles that mean nothing here (Hide Others and
// Show All act on other applications' windows, which a Linux desktop does not
// group by application).
struct RoleInfo {
    std::string label;
    std::string accelerator;
};
std::optional<RoleInfo> describe(Role role, std::string_view app_name);

// "Cmd+P", "Shift+Cmd+Z" → "<Primary>p", "<Shift><Primary>z"; no value when
// the text names an unknown modifier or no key.
std::optional<std::string> gtk_accelerator(std::string_view accelerator);

// Entries as the desktop shows them: roles without meaning dropped, then
// separators that would stand first, last or twice in a row dropped.
std::vector<Entry> visible_entries(const Submenu& submenu);

}  // namespace quillane::menu
