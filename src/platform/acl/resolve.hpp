#pragma once

#include "catalogue.hpp"
#include "platform/core/invocation.hpp"
#include "platform/core/json.hpp"
#include "platform/core/result.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quillane::acl {

// One permission of the capability that grants a command.
struct Grant {
    bool local = true;                  // only the app's own pages
    std::vector<std::string> windows;   // label patterns, "*" for any
    std::vector<std::string> webviews;  // label patterns
    std::optional<std::size_t> scope;   // 1-based index into ResolvedList::scopes

    bool operator==(const Grant&) const = default;
};

// The capability joined with the catalogue: every bridge command the page may
// call, with its grants, and the scopes those grants carry.
struct ResolvedList {
    std::map<std::string, std::vector<Grant>, std::less<>> commands;
    std::vector<Scope> scopes;
};

// `capability` is the JSON form of config/capability.json. Fails on anything
// it cannot place: an unknown namespace or permission, a malformed identifier
// or label pattern, a scope that is not a list.
Result<ResolvedList> resolve(const Json& capability, const Catalogue& catalogue);

// The capability compiled into the program.
std::string_view compiled_capability();

}  // namespace quillane::acl
