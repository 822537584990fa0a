#pragma once

#include "platform/core/invocation.hpp"
#include "platform/core/result.hpp"
#include "resolve.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quillane::acl {

// The page's own origin; its top frame is the only caller the bridge serves.
inline constexpr std::string_view kAppOrigin = "quillane://localhost";

// Where a bridge call came from. Views of the caller's own texts, asked
// about once per call: copying them would cost more than the check.
struct CallOrigin {
    std::string_view url;  // the calling page's URL
    bool top_frame = true;
    std::string_view window_label;
    std::string_view webview_label;
};

// Whether `url` is a page of the app itself: exactly the app's origin, no
// other host, port or user part.
bool is_app_url(std::string_view url);

// Whether a call from this frame may use the bridge at all.
bool is_trusted_origin(const CallOrigin& origin);

// Label patterns of grants: "*" any run of characters, "?" one character.
bool label_matches(std::string_view pattern, std::string_view label);

// Decides which bridge calls run and with which scope. Built once at start;
// read-only and therefore safe to share afterwards.
class PermissionChecker {
public:
    // Resolves the capability compiled into the program against the
    // platform's catalogue.
    static Result<PermissionChecker> create();
    static Result<PermissionChecker> create(const Json& capability, const Catalogue& catalogue);

    // Calls from anything but the top frame of the app's page are refused,
    // whatever the command. Commands without the "plugin:" prefix belong to
    // the shell's own dispatcher and pass with an empty scope. Service
    // commands pass only with a grant that matches the caller's window or web
    // view, and receive the merged scope of every such grant.
    Result<Scope> check(std::string_view command, const CallOrigin& origin) const;

    // Bridge names of the granted commands, sorted.
    std::vector<std::string> granted_commands() const;

    const ResolvedList& resolved() const { return m_resolved; }

private:
    explicit PermissionChecker(ResolvedList resolved) : m_resolved(std::move(resolved)) {}

    ResolvedList m_resolved;
};

}  // namespace quillane::acl
