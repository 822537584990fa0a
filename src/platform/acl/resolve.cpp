/*
 * Joins a capability document with the catalogue into a ResolvedList. resolve first checks the
 * capability's top-level fields. It then takes each entry of "permissions" and splits its
 * identifier at the last colon into a namespace and a permission. It finds the commands that
 * permission grants and files a Grant under each command's bridge name; every grant carries the
 * capability-wide local flag and label patterns. Object entries may add allow and deny lists,
 * which become a shared Scope. Any malformed or unknown part fails the whole resolution, and no
 * partial list is returned.
 */
#include "resolve.hpp"

#include <algorithm>

namespace quillane::acl {

namespace {

// A missing key gives an empty list, which matches no label. A present key must be a list of
// non-empty strings, or the whole capability fails.
Result<std::vector<std::string>> label_patterns(const Json& capability, const char* key) {
    std::vector<std::string> patterns;
    if (!capability.contains(key)) return patterns;
    const Json& list = capability[key];
    if (!list.is_array()) return fail(std::string("capability: \"") + key + "\" must be a list");
    for (const Json& item : list) {
        if (!item.is_string() || item.get_ref<const std::string&>().empty())
            return fail(std::string("capability: malformed pattern in \"") + key + "\"");
        patterns.push_back(item.get<std::string>());
    }
    return patterns;
}

// A missing key gives no values; the values are copied as raw JSON, and their shape is not checked
// here.
Result<std::vector<Json>> scope_values(const Json& entry, const char* key, const std::string& identifier) {
    std::vector<Json> values;
    if (!entry.contains(key)) return values;
    const Json& list = entry[key];
    if (!list.is_array())
        return fail("capability: the scope \"" + std::string(key) + "\" of " + identifier + " must be a list");
    values.assign(list.begin(), list.end());
    return values;
}

const NamespacePermissions* find_namespace(const Catalogue& catalogue, std::string_view name) {
    // Linear search by name; when names repeat, the first namespace with that name wins.
    auto it = std::ranges::find(catalogue, name, &NamespacePermissions::name);
    return it == catalogue.end() ? nullptr : &*it;
}

// The commands one permission of a namespace grants.
Result<std::vector<std::string_view>> granted_by(const NamespacePermissions& ns, std::string_view permission,
                                                 const std::string& identifier) {
    // Finds the command whose allow name equals the given permission. For "read_text_file",
    // allow_permission gives "allow-read-text-file". Returns a pointer into ns.commands, or null
    // when no command forms that name.
    auto command_of = [&](std::string_view allow) -> const std::string_view* {
        auto it = std::ranges::find_if(ns.commands, [&](std::string_view c) { return allow_permission(c) == allow; });
        return it == ns.commands.end() ? nullptr : &*it;
    };
    std::vector<std::string_view> commands;
    // "default" expands to the namespace's default set only when that set is non-empty. Otherwise
    // it falls through to the ordinary lookup below, like any other permission name.
    if (permission == "default" && !ns.default_set.empty()) {
        for (std::string_view member : ns.default_set) {
            const std::string_view* command = command_of(member);
            // A default set that names no known command is reported as a catalogue fault, not as a
            // capability error.
            if (!command)
                return fail("catalogue: the default set of " + std::string(ns.name) + " names an unknown permission");
            commands.push_back(*command);
        }
        return commands;
    }
    if (const std::string_view* command = command_of(permission)) {
        commands.push_back(*command);
        return commands;
    }
    return fail("capability: unknown permission " + identifier);
}

}  // namespace

Result<ResolvedList> resolve(const Json& capability, const Catalogue& catalogue) {
    if (!capability.is_object()) return fail("capability: not an object");
    if (!capability.contains("identifier") || !capability["identifier"].is_string() ||
        capability["identifier"].get_ref<const std::string&>().empty())
        return fail("capability: missing identifier");
    // A capability without "local" counts as local.
    const bool local = capability.value("local", true);
    auto windows = label_patterns(capability, "windows");
    if (!windows) return std::unexpected(windows.error());
    auto webviews = label_patterns(capability, "webviews");
    if (!webviews) return std::unexpected(webviews.error());
    if (!capability.contains("permissions") || !capability["permissions"].is_array())
        return fail("capability: \"permissions\" must be a list");

    ResolvedList resolved;
    for (const Json& entry : capability["permissions"]) {
        // An entry is either a bare identifier string or an object with an "identifier" field;
        // anything else fails.
        const Json* id = entry.is_string()
                             ? &entry
                             : (entry.is_object() && entry.contains("identifier") ? &entry["identifier"] : nullptr);
        if (!id || !id->is_string()) return fail("capability: a permission without an identifier");
        const std::string identifier = id->get<std::string>();
        // The split is at the last colon, so namespace names may contain colons:
        // "core:app:default" gives namespace "core:app" and permission "default".
        const auto colon = identifier.rfind(':');
        // Refuses identifiers with no colon, with an empty namespace such as ":x", or with an
        // empty permission such as "fs:".
        if (colon == std::string::npos || colon == 0 || colon + 1 == identifier.size())
            return fail("capability: malformed permission identifier " + identifier);
        const NamespacePermissions* ns = find_namespace(catalogue, std::string_view(identifier).substr(0, colon));
        if (!ns) return fail("capability: unknown permission " + identifier);
        auto commands = granted_by(*ns, std::string_view(identifier).substr(colon + 1), identifier);
        if (!commands) return std::unexpected(commands.error());

        // Entries differ only in the commands they reach and their scope; the local flag and label
        // patterns are copied from the capability into every grant.
        Grant grant{local, *windows, *webviews, std::nullopt};
        if (entry.is_object()) {
            auto allow = scope_values(entry, "allow", identifier);
            if (!allow) return std::unexpected(allow.error());
            auto deny = scope_values(entry, "deny", identifier);
            if (!deny) return std::unexpected(deny.error());
            // When both lists are empty, no scope is stored and the grant's scope stays unset, so
            // check merges nothing for it.
            if (!allow->empty() || !deny->empty()) {
                resolved.scopes.push_back(Scope{std::move(*allow), std::move(*deny)});
                // size() after push_back is the 1-based index: the first scope stored gets 1.
                grant.scope = resolved.scopes.size();
            }
        }
        // A default set fans one grant out to several commands, and each command gets its own copy
        // with the same scope index. A repeated permission appends a further grant to the same
        // command.
        for (std::string_view command : *commands) resolved.commands[bridge_name(ns->name, command)].push_back(grant);
    }
    return resolved;
}

}  // namespace quillane::acl
