/*
 * Decides whether the page may open a path. admit_path refuses paths that contain NUL or are
 * relative, resolves the path through resolve_for_scope, and then checks the result against the
 * scope's deny values and then its allow values. Each value is matched by path_pattern_matches,
 * which splits both strings into names and matches them recursively in segments_match. The
 * resolved string is what the caller opens.
 */
#include "path_scope.hpp"

#include "platform/core/wildcard.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ranges>
#include <span>
#include <vector>

namespace quillane::fs {

namespace {

// Empty pieces from doubled, leading or trailing slashes are dropped, so "/a//b/" gives {"a",
// "b"}.
std::vector<std::string_view> components(std::string_view path) {
    std::vector<std::string_view> parts;
    for (auto part : path | std::views::split('/'))
        if (!part.empty()) parts.emplace_back(part.begin(), part.end());
    return parts;
}

bool component_matches(std::string_view pattern, std::string_view name) {
    if (name.starts_with('.') && !pattern.starts_with('.')) return false;
    return wildcard_matches(pattern, name);
}

bool segments_match(std::span<const std::string_view> pattern, std::span<const std::string_view> path) {
    if (pattern.empty()) return path.empty();
    if (pattern.front() == "**") {
        for (std::size_t skip = 0; skip <= path.size(); ++skip) {
            if (segments_match(pattern.subspan(1), path.subspan(skip))) return true;
            // "**" never spans a hidden name.
            if (skip < path.size() && path[skip].starts_with('.')) return false;
        }
        return false;
    }
    return !path.empty() && component_matches(pattern.front(), path.front()) &&
           segments_match(pattern.subspan(1), path.subspan(1));
}

bool any_pattern_matches(const std::vector<Json>& values, std::string_view path) {
    for (const Json& value : values) {
        const Json* pattern = &value;
        // An object counts through its "path" member; objects without one, and values that are not
        // strings, are skipped.
        if (value.is_object()) {
            auto it = value.find("path");
            if (it == value.end()) continue;
            pattern = &*it;
        }
        if (pattern->is_string() && path_pattern_matches(pattern->get_ref<const std::string&>(), path)) return true;
    }
    return false;
}

}  // namespace

bool path_pattern_matches(std::string_view pattern, std::string_view path) {
    // A relative pattern still matches an absolute path, because the leading slash yields no name:
    // "a/b" matches "/a/b".
    if (pattern.starts_with('/') && !path.starts_with('/')) return false;
    const auto pattern_parts = components(pattern);
    const auto path_parts = components(path);
    return segments_match(pattern_parts, path_parts);
}

std::string resolve_for_scope(const std::string& path) {
    std::string target = path;
    struct stat st {};
    // Only one link is read here; a relative target is joined to the link's folder ("/d/l"
    // pointing to "t" gives "/d/t"). A failed readlink, or one that fills the buffer, leaves the
    // path as given.
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length > 0 && static_cast<std::size_t>(length) < link.size()) {
            link.resize(static_cast<std::size_t>(length));
            if (link.starts_with('/')) {
                target = std::move(link);
            } else {
                const auto slash = path.rfind('/');
                target = path.substr(0, slash + 1) + link;
            }
        }
    }
    // realpath fails when the target does not exist, and the unresolved text is then judged
    // instead.
    if (char* canonical = ::realpath(target.c_str(), nullptr)) {
        target = canonical;
        std::free(canonical);
    }
    return target;
}

Result<std::string> admit_path(const std::string& path, const Scope& scope) {
    if (path.find('\0') != std::string::npos) return fail("path contains a NUL character");
    if (!path.starts_with('/')) return fail("path must be absolute: " + path);
    std::string resolved = resolve_for_scope(path);
    // Deny is checked first, so a denied match wins over any allowed one.
    if (any_pattern_matches(scope.deny, resolved) || !any_pattern_matches(scope.allow, resolved))
        return fail("forbidden path: " + path);
    return resolved;
}

}  // namespace quillane::fs
