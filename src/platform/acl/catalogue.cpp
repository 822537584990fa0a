/*
 * Holds the platform's table of command namespaces and the two rules for naming their commands.
 * platform_catalogue builds the table once, as a function-local static, on its first call. Each
 * entry gives a namespace, its commands and a list of permission names, which is empty in six of
 * the nine entries.
 */
#include "catalogue.hpp"

namespace quillane::acl {

const Catalogue& platform_catalogue() {
    static const Catalogue catalogue{
        {"core:app",
         {"version", "name", "platform_version", "identifier", "bundle_type", "register_listener", "remove_listener"},
         {"allow-version", "allow-name", "allow-platform-version", "allow-identifier", "allow-bundle-type",
          "allow-register-listener", "allow-remove-listener"}},
        {"core:window",
         {"start_dragging", "is_fullscreen", "is_maximized", "set_title", "internal_toggle_maximize"},
         {}},
        {"core:event",
         {"listen", "unlisten", "emit", "emit_to"},
         {"allow-listen", "allow-unlisten", "allow-emit", "allow-emit-to"}},
        {"core:webview",
         {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools", "print"},
         {"allow-get-all-webviews", "allow-webview-position", "allow-webview-size", "allow-internal-toggle-devtools"}},
        {"fs", {"read_text_file", "read_dir"}, {}},
        {"dialog", {"open", "message", "confirm"}, {}},
        {"sql", {"load", "execute", "select", "close"}, {}},
        {"shell", {"execute", "open"}, {}},
        {"opener", {"open_url"}, {}},
    };
    return catalogue;
}

// A leading "core:" is dropped once: ("core:app", "version") gives "plugin:app|version", and
// ("fs", "read_text_file") gives "plugin:fs|read_text_file".
std::string bridge_name(std::string_view namespace_name, std::string_view command) {
    constexpr std::string_view core = "core:";
    if (namespace_name.starts_with(core)) namespace_name.remove_prefix(core.size());
    std::string name = "plugin:";
    name += namespace_name;
    name += '|';
    name += command;
    return name;
}

// Each underscore becomes a dash: "platform_version" gives "allow-platform-version", matching the
// name listed under core:app.
std::string allow_permission(std::string_view command) {
    std::string name = "allow-";
    for (char c : command) name += c == '_' ? '-' : c;
    return name;
}

}  // namespace quillane::acl
