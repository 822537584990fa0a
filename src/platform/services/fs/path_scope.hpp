#pragma once

#include "platform/core/invocation.hpp"
#include "platform/core/result.hpp"

#include <string>
#include <string_view>

// The file-reading scope: which paths the page may read or list.
namespace quillane::fs {

// Matches a path against a scope pattern, component by component: "*" and
// "?" stay within one name, "**" spans any number of folders, and a name that
// begins with "." is matched only by a literal "." in the pattern. "**" thus
// admits every path without a hidden component.
bool path_pattern_matches(std::string_view pattern, std::string_view path);

// The path the scope is judged on: a symbolic link's target in place of the
// link, then the canonical form if the result exists; otherwise unchanged.
std::string resolve_for_scope(const std::string& path);

// Checks a page-supplied path and answers the resolved path to open, so that
// what is opened is what was judged. Only absolute paths without NUL are
// considered; a path the scope does not admit (denied values win over
// allowed ones; no allowed value admits nothing) fails with
// "forbidden path: " + path.
Result<std::string> admit_path(const std::string& path, const Scope& scope);

}  // namespace quillane::fs
