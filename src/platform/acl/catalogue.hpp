#pragma once

#include <string>
#include <string_view>
#include <vector>

// The platform's own permissions: for every namespace the commands it serves
// and its `default` set. A namespace's permission "allow-<command>" (hyphens
// for underscores) grants that one command.
namespace quillane::acl {

struct NamespacePermissions {
    std::string_view name;  // "core:app", "fs", ...
    std::vector<std::string_view> commands;
    // Permission names (each "allow-..."); empty when the namespace has no
    // `default` set.
    std::vector<std::string_view> default_set;
};

using Catalogue = std::vector<NamespacePermissions>;

const Catalogue& platform_catalogue();

// "core:webview" + "webview_size" -> "plugin:webview|webview_size".
std::string bridge_name(std::string_view namespace_name, std::string_view command);

// "read_text_file" -> "allow-read-text-file".
std::string allow_permission(std::string_view command);

}  // namespace quillane::acl
