/*
 * Turns the plain menu model into what the GTK layer shows: standard roles into labels and
 * accelerators, accelerator text into GTK syntax, and a submenu's entries into the list actually
 * drawn. A custom item's enabled state changes only after the attached renderer hook accepts it,
 * so the model and the rendered menu stay in step.
 */
#include "menu.hpp"

#include <cctype>

namespace quillane::menu {

CustomItem::CustomItem(std::string id, std::string label, bool enabled, std::string accelerator)
    : m_id(std::move(id)), m_label(std::move(label)), m_accelerator(std::move(accelerator)), m_enabled(enabled) {}

Result<void> CustomItem::set_enabled(bool enabled) {
    if (m_on_enabled_changed) {
        // When the hook fails, its error is returned and the stored state keeps its old value.
        if (auto done = m_on_enabled_changed(enabled); !done) return done;
    }
    m_enabled = enabled;
    return {};
}

void CustomItem::attach(std::function<Result<void>(bool)> on_enabled_changed) {
    m_on_enabled_changed = std::move(on_enabled_changed);
}

std::optional<RoleInfo> describe(Role role, std::string_view app_name) {
    const std::string name(app_name);
    switch (role) {
        case Role::About:
            return RoleInfo{"About " + name, ""};
        // Hide minimizes here, and the desktop's word for what it hides is the window.
        case Role::Hide:
            return RoleInfo{"Hide Window", "<Primary>h"};
        case Role::HideOthers:
            return std::nullopt;
        case Role::ShowAll:
            return std::nullopt;
        case Role::Quit:
            return RoleInfo{"Quit " + name, "<Primary>q"};
        case Role::CloseWindow:
            return RoleInfo{"Close Window", "<Primary>w"};
        case Role::Undo:
            return RoleInfo{"Undo", "<Primary>z"};
        case Role::Redo:
            return RoleInfo{"Redo", "<Shift><Primary>z"};
        case Role::Cut:
            return RoleInfo{"Cut", "<Primary>x"};
        case Role::Copy:
            return RoleInfo{"Copy", "<Primary>c"};
        case Role::Paste:
            return RoleInfo{"Paste", "<Primary>v"};
        case Role::SelectAll:
            return RoleInfo{"Select All", "<Primary>a"};
        case Role::Minimize:
            return RoleInfo{"Minimize", "<Primary>m"};
        case Role::Zoom:
            return RoleInfo{"Maximize", ""};
    }
    // Reached only for a value outside the listed enumerators.
    return std::nullopt;
}

std::optional<std::string> gtk_accelerator(std::string_view accelerator) {
    std::string modifiers;
    std::string key;
    while (!accelerator.empty()) {
        auto plus = accelerator.find('+');
        // A trailing "+" is the plus key itself ("Cmd++").
        if (plus == 0 && accelerator.size() == 1) plus = std::string_view::npos;
        std::string_view part = accelerator.substr(0, plus);
        accelerator = plus == std::string_view::npos ? std::string_view{} : accelerator.substr(plus + 1);
        if (plus == std::string_view::npos) {
            key = std::string(part);
            break;
        }
        // Every part before the last plus must be a known modifier, so "Hyper+K" yields no value;
        // "Shift+Cmd+Z" builds <Shift><Primary> and then takes Z as the key.
        if (part == "Cmd" || part == "Command" || part == "CmdOrCtrl" || part == "CommandOrControl" || part == "Ctrl" ||
            part == "Control")
            modifiers += "<Primary>";
        else if (part == "Shift") modifiers += "<Shift>";
        else if (part == "Alt" || part == "Option") modifiers += "<Alt>";
        else return std::nullopt;
    }
    // "Cmd+" leaves nothing after the last plus and so yields no value.
    if (key.empty()) return std::nullopt;
    // Only a one-character key is lowered, so Z becomes z while a named key such as F5 keeps its
    // case.
    if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return modifiers + key;
}

std::vector<Entry> visible_entries(const Submenu& submenu) {
    std::vector<Entry> out;
    for (const auto& entry : submenu.entries) {
        // The app name does not matter here; only whether the role has a description decides.
        if (auto* role = std::get_if<Role>(&entry); role && !describe(*role, "")) continue;
        const bool separator = std::holds_alternative<Separator>(entry);
        // Trace: Separator, HideOthers, Copy, Separator, ShowAll, Separator keeps Copy and one
        // Separator, and the step after the loop removes that trailing one, leaving only Copy.
        if (separator && (out.empty() || std::holds_alternative<Separator>(out.back()))) continue;
        out.push_back(entry);
    }
    if (!out.empty() && std::holds_alternative<Separator>(out.back())) out.pop_back();
    return out;
}

}  // namespace quillane::menu
