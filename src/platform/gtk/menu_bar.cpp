/*
 * Turns a menu::MenuBar into the GtkApplication's GMenuModel and backs each visible item with an
 * app-level GSimpleAction and its accelerator. Custom items call on_custom with their id and keep
 * their action's enabled state in step through a listener attached to the item. Role items map to
 * fixed action names and run perform, which acts on the active WebWindow or on all of the
 * application's windows. A single shared copy of the callbacks is captured by every action, so it
 * lives as long as any returned connection.
 */
#include "menu_bar.hpp"

#include "gobject.hpp"

#include <memory>

namespace quillane::platform {

namespace {

using menu::Role;

// Each role has a fixed action name, so a role that appears twice shares one action, and the
// second add_action replaces the first.
std::string role_action(Role role) {
    switch (role) {
        case Role::About:
            return "about";
        case Role::Hide:
            return "hide";
        case Role::HideOthers:
            return "hide-others";
        case Role::ShowAll:
            return "show-all";
        case Role::Quit:
            return "quit";
        case Role::CloseWindow:
            return "close-window";
        case Role::Undo:
            return "undo";
        case Role::Redo:
            return "redo";
        case Role::Cut:
            return "cut";
        case Role::Copy:
            return "copy";
        case Role::Paste:
            return "paste";
        case Role::SelectAll:
            return "select-all";
        case Role::Minimize:
            return "minimize";
        case Role::Zoom:
            return "zoom";
    }
    // Reached only for a value outside the enum.
    return "unknown";
}

void perform(Role role, const MenuCallbacks& callbacks, GtkApplication* app) {
    // This may be null, for example when no window is active; each branch that uses it checks
    // first.
    gtk::WebWindow* w = callbacks.active_window();
    // Editing commands go to the active window's page; with no window or no web view they do
    // nothing.
    auto editing = [&](const char* command) {
        if (w && w->web_view()) webkit_web_view_execute_editing_command(w->web_view(), command);
    };
    switch (role) {
        case Role::About:
            callbacks.about();
            break;
        case Role::Hide:
        // Hide and Minimize both iconify the active window.
        case Role::Minimize:
            if (w && w->gtk_window()) gtk_window_iconify(w->gtk_window());
            break;
        case Role::HideOthers:
        // These roles get an action and a menu entry, but activating them does nothing.
        case Role::ShowAll:
            break;
        case Role::Quit:
            // Closed as by their close buttons, so that the app may first let
            // a save finish or ask; the loop ends once the last one is gone.
            for (GList* l = gtk_application_get_windows(app); l;) {
                // The next link is read before the close, since closing can remove the window from
                // the application's list and free this link.
                GList* next = l->next;
                gtk_window_close(GTK_WINDOW(l->data));
                l = next;
            }
            break;
        case Role::CloseWindow:
            if (w && w->gtk_window()) gtk_window_close(w->gtk_window());
            break;
        case Role::Undo:
            editing(WEBKIT_EDITING_COMMAND_UNDO);
            break;
        case Role::Redo:
            editing(WEBKIT_EDITING_COMMAND_REDO);
            break;
        case Role::Cut:
            editing(WEBKIT_EDITING_COMMAND_CUT);
            break;
        case Role::Copy:
            editing(WEBKIT_EDITING_COMMAND_COPY);
            break;
        case Role::Paste:
            editing(WEBKIT_EDITING_COMMAND_PASTE);
            break;
        case Role::SelectAll:
            editing(WEBKIT_EDITING_COMMAND_SELECT_ALL);
            break;
        case Role::Zoom:
            // The result of toggle_maximize is discarded.
            if (w) (void)w->toggle_maximize();
            break;
    }
}

gtk::SignalConnection add_action(GtkApplication* app, const std::string& name, std::function<void()> on_activate) {
    // An action left under this name by an earlier install is dropped first.
    g_action_map_remove_action(G_ACTION_MAP(app), name.c_str());
    const auto action = GRef<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
    auto activated = gtk::connect<void(GSimpleAction*, GVariant*)>(
        action.get(), "activate", [fn = std::move(on_activate)](GSimpleAction*, GVariant*) { fn(); });
    g_action_map_add_action(G_ACTION_MAP(app), G_ACTION(action.get()));
    // The map holds its own reference to the action, so the local ref can go at return.
    return activated;
}

void set_accel(GtkApplication* app, const std::string& action, const std::string& accel) {
    // Accelerators are keyed by the detailed name, which is the app. prefix plus the action name.
    const std::string detailed = "app." + action;
    const char* accels[] = {accel.c_str(), nullptr};
    const char* none[] = {nullptr};
    // An empty accel passes a list holding only the terminator, which clears any accelerator the
    // action had.
    gtk_application_set_accels_for_action(app, detailed.c_str(), accel.empty() ? none : accels);
}

}  // namespace

Result<std::vector<gtk::SignalConnection>> install_menu_bar(GtkApplication* app, menu::MenuBar bar,
                                                            const std::string& app_name, MenuCallbacks callbacks) {
    // Every action's closure holds this pointer, so the callbacks outlive this call.
    auto shared = std::make_shared<MenuCallbacks>(std::move(callbacks));
    std::vector<gtk::SignalConnection> actions;
    GRef<GMenu> menubar = GRef<GMenu>::adopt(g_menu_new());
    for (const auto& submenu : bar.submenus) {
        GRef<GMenu> items = GRef<GMenu>::adopt(g_menu_new());
        GRef<GMenu> section = GRef<GMenu>::adopt(g_menu_new());
        // Each separator closes the current section and starts a new one; the last section is
        // appended after the loop.
        for (const auto& entry : menu::visible_entries(submenu)) {
            if (std::holds_alternative<menu::Separator>(entry)) {
                g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(section.get()));
                section = GRef<GMenu>::adopt(g_menu_new());
                continue;
            }
            if (const auto* custom = std::get_if<std::shared_ptr<menu::CustomItem>>(&entry)) {
                const auto& item = *custom;
                // The custom- prefix keeps item ids from clashing with role action names such as
                // copy or quit.
                const std::string action = "custom-" + item->id();
                actions.push_back(add_action(app, action, [shared, id = item->id()] { shared->on_custom(id); }));
                // The action that add_action has just placed in the map is looked up again here to
                // set its initial enabled state.
                GAction* gaction = g_action_map_lookup_action(G_ACTION_MAP(app), action.c_str());
                g_simple_action_set_enabled(G_SIMPLE_ACTION(gaction), item->enabled());
                // The item keeps the action's state in step with its own. It is
                // shared state that may outlive the application.
                item->attach([app = GWeak<GtkApplication>(app), action](bool enabled) -> Result<void> {
                    const auto live = app.get();
                    GAction* a = live ? g_action_map_lookup_action(G_ACTION_MAP(live.get()), action.c_str()) : nullptr;
                    if (!a) return fail("menu action " + action + " is gone");
                    g_simple_action_set_enabled(G_SIMPLE_ACTION(a), enabled);
                    return {};
                });
                const auto accel = menu::gtk_accelerator(item->accelerator());
                // Returning here happens before gtk_application_set_menubar, so the menu bar
                // installed before stays in place; the connections made so far are dropped along
                // with the vector.
                if (!item->accelerator().empty() && !accel)
                    return fail("invalid accelerator " + item->accelerator() + " for menu item " + item->id());
                set_accel(app, action, accel.value_or(""));
                g_menu_append(section.get(), item->label().c_str(), ("app." + action).c_str());
                continue;
            }
            // Any entry that is neither a separator nor a custom item is a Role.
            const Role role = std::get<Role>(entry);
            // The label and the accelerator for a role come from menu::describe, which is given
            // the app name.
            const auto info = menu::describe(role, app_name);
            const std::string action = role_action(role);
            actions.push_back(add_action(app, action, [shared, role, app] { perform(role, *shared, app); }));
            set_accel(app, action, info->accelerator);
            g_menu_append(section.get(), info->label.c_str(), ("app." + action).c_str());
        }
        // This appends the section left after the last separator, or the only section if there
        // were no separators.
        g_menu_append_section(items.get(), nullptr, G_MENU_MODEL(section.get()));
        g_menu_append_submenu(menubar.get(), submenu.label.c_str(), G_MENU_MODEL(items.get()));
    }
    gtk_application_set_menubar(app, G_MENU_MODEL(menubar.get()));
    // show is optional; when it is unset, the model is set only on the application.
    if (shared->show) shared->show(G_MENU_MODEL(menubar.get()));
    return actions;
}

}  // namespace quillane::platform
