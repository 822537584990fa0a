/*
 * Turns a resolved capability into a decision for each call. create parses the compiled-in
 * capability text and resolves it against the platform catalogue. check then answers each bridge
 * call with a refusal or with the scope it runs with. The origin is judged first, so a foreign
 * page or a subframe is refused even for shell commands. Shell commands then pass with an empty
 * scope, and service commands need a local grant whose window or webview patterns match the
 * caller.
 */
#include "permission_checker.hpp"

#include "platform/core/wildcard.hpp"

#include <algorithm>
#include <ranges>

namespace quillane::acl {

namespace {

std::unexpected<Error> refuse(std::string_view command) {
    return fail("Command " + std::string(command) + " not allowed by ACL");
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [&](const std::string& p) { return label_matches(p, label); });
}

}  // namespace

bool is_app_url(std::string_view url) {
    if (!url.starts_with(kAppOrigin)) return false;
    url.remove_prefix(kAppOrigin.size());
    // "quillane://localhost.example" or "quillane://localhost:8080" name
    // another origin.
    return url.empty() || url.front() == '/' || url.front() == '?' || url.front() == '#';
}

bool is_trusted_origin(const CallOrigin& origin) { return origin.top_frame && is_app_url(origin.url); }

bool label_matches(std::string_view pattern, std::string_view label) { return wildcard_matches(pattern, label); }

Result<PermissionChecker> PermissionChecker::create() {
    // Parsing with exceptions off yields a discarded value instead of throwing on bad text.
    Json capability = Json::parse(compiled_capability(), nullptr, false);
    if (capability.is_discarded()) return fail("capability: the compiled-in capability is not valid JSON");
    return create(capability, platform_catalogue());
}

Result<PermissionChecker> PermissionChecker::create(const Json& capability, const Catalogue& catalogue) {
    auto resolved = resolve(capability, catalogue);
    if (!resolved) return std::unexpected(resolved.error());
    return PermissionChecker(std::move(*resolved));
}

Result<Scope> PermissionChecker::check(std::string_view command, const CallOrigin& origin) const {
    if (!is_trusted_origin(origin)) return refuse(command);
    if (!command.starts_with("plugin:")) return Scope{};

    // A command missing from the resolved map was granted by no permission of the capability.
    auto it = m_resolved.commands.find(command);
    if (it == m_resolved.commands.end()) return refuse(command);
    Scope merged;
    bool granted = false;
    for (const Grant& grant : it->second) {
        // Every trusted caller is the app's own (local) page.
        if (!grant.local) continue;
        // A grant applies when its window patterns match the window label or its webview patterns
        // match the webview label; an empty pattern list matches nothing.
        if (!any_matches(grant.windows, origin.window_label) && !any_matches(grant.webviews, origin.webview_label))
            continue;
        granted = true;
        if (grant.scope) {
            // Scope indices are 1-based, so index 1 reads scopes[0]. Scopes from several matching
            // grants are concatenated, allow onto allow and deny onto deny.
            const Scope& scope = m_resolved.scopes.at(*grant.scope - 1);
            merged.allow.insert(merged.allow.end(), scope.allow.begin(), scope.allow.end());
            merged.deny.insert(merged.deny.end(), scope.deny.begin(), scope.deny.end());
        }
    }
    // A map entry alone is not enough: all its grants may be non-local or match neither label.
    if (!granted) return refuse(command);
    return merged;
}

std::vector<std::string> PermissionChecker::granted_commands() const {
    // The map is ordered by its string keys, so the names come out sorted.
    auto keys = m_resolved.commands | std::views::keys;
    return {keys.begin(), keys.end()};
}

}  // namespace quillane::acl
