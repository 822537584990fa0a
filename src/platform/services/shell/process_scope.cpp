/*
 * Decides what the shell service's "execute" may run and what its "open" may pass on, without
 * starting anything. match_execute_scope picks the scope entry named after the program and builds
 * the argument list from that entry's `args` rule, checking page arguments against anchored
 * validator patterns. check_reveal_path and check_open_target are independent checks that fail
 * with a readable message; the only outside state either one touches is the file system, through
 * lstat.
 */
#include "process_scope.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <ranges>
#include <regex>

#include "platform/glib/holders.hpp"

namespace quillane::shell_service {

namespace {

// Anchored at the start only: what follows the prefix is judged by the URI
// parser below.
constexpr std::string_view kDefaultOpenRule = R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)";

std::string position_text(std::size_t position) {
    return "Scoped command argument at position " + std::to_string(position);
}

// Empty parts from "//" are skipped; any other part starting with '.' is refused, so
// "/home/u/.config/x", "/a/./b" and "/a/../b" all fail.
bool has_hidden_component(std::string_view path) {
    for (auto part : path | std::views::split('/'))
        if (!part.empty() && part.front() == '.') return true;
    return false;
}

}  // namespace

// The first allowed entry whose name equals the program wins, and later entries with the same name
// are ignored.
Result<ScopedCommand> match_execute_scope(std::string_view program, const Json& page_args, const Scope& scope) {
    const Json* entry = nullptr;
    for (const Json& value : scope.allow) {
        if (value.is_object() && value.contains("name") && value["name"] == program) {
            entry = &value;
            break;
        }
    }
    if (!entry) return fail("Scoped command " + std::string(program) + " not found");
    if (!entry->contains("cmd") || !(*entry)["cmd"].is_string())
        return fail("Scoped command " + std::string(program) + " has no program to run");

    static const Json kNoArguments = Json::array();
    // A missing (null) argument list counts as empty; any other value that is not an array is
    // refused just below.
    const Json& given = page_args.is_array() ? page_args : kNoArguments;
    if (!page_args.is_null() && !page_args.is_array())
        return fail("the arguments of " + std::string(program) + " must be a list");

    ScopedCommand command{(*entry)["cmd"].get<std::string>(), {}};
    // An entry without `args` reads as false and so gets no arguments; with true, every page
    // argument must be a text.
    const Json allowed = entry->value("args", Json(false));
    if (allowed == Json(true)) {
        for (const Json& arg : given) {
            if (!arg.is_string()) return fail("the arguments of " + std::string(program) + " must be texts");
            command.args.push_back(arg.get<std::string>());
        }
        return command;
    }
    if (!allowed.is_array()) return command;

    // Each position reads the page argument at the same index, so fixed texts also use up page
    // positions. With ["-R", {validator}] and page args ["x", "/p"], the result is "-R", "/p";
    // page arguments past the list's length are dropped.
    for (std::size_t position = 0; position < allowed.size(); ++position) {
        const Json& element = allowed[position];
        if (element.is_string()) {
            command.args.push_back(element.get<std::string>());
            continue;
        }
        if (!element.is_object() || !element.contains("validator") || !element["validator"].is_string())
            return fail(position_text(position) + " has no validator");
        if (position >= given.size()) return fail(position_text(position) + " was not found");
        const std::string pattern = "^" + element["validator"].get<std::string>() + "$";
        const Json& arg = given[position];
        bool matches = false;
        // A non-string argument leaves `matches` false and is refused below rather than converted.
        if (arg.is_string()) {
            try {
                // The pattern is compiled on every call, and a malformed validator becomes a
                // failure instead of an exception.
                matches = std::regex_match(arg.get_ref<const std::string&>(), std::regex(pattern));
            } catch (const std::regex_error&) {
                return fail(position_text(position) + " has an invalid validator " + pattern);
            }
        }
        if (!matches) return fail(position_text(position) + " was found, but failed regex validation " + pattern);
        command.args.push_back(arg.get<std::string>());
    }
    return command;
}

Result<void> check_reveal_path(const std::string& path) {
    // An embedded NUL would cut the path short at c_str(), so lstat would check a different path
    // than the one revealed.
    if (path.find('\0') != std::string::npos) return fail("path contains a NUL character");
    if (!path.starts_with('/')) return fail("path must be absolute: " + path);
    if (has_hidden_component(path)) return fail("forbidden path: " + path);
    struct stat st {};
    // lstat does not follow a final symlink, so a link counts as present even when its target is
    // gone.
    if (::lstat(path.c_str(), &st) != 0) return fail("no such file or folder: " + path);
    return {};
}

Result<void> check_open_target(std::string_view target) {
    const std::string text(target);
    auto refuse = [&] {
        return fail("not allowed to open " + text + ": only http, https, mailto and tel links are opened");
    };
    // Bytes 0x80 and above pass because of the unsigned char cast; space, controls and DEL are
    // refused.
    if (std::ranges::any_of(text, [](unsigned char c) { return c <= 0x20 || c == 0x7f; })) return refuse();
    static const std::regex rule{std::string(kDefaultOpenRule)};
    if (!std::regex_search(text, rule)) return refuse();

    OwnedError error;
    OwnedUri uri(g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, error.out()));
    if (!uri) return refuse();
    const std::string_view scheme = g_uri_get_scheme(uri.get());
    constexpr std::array<std::string_view, 4> schemes{"http", "https", "mailto", "tel"};
    if (std::ranges::find(schemes, scheme) == schemes.end()) return refuse();
    // Only http and https can reach here with this prefix; both need a non-empty host.
    if (scheme.starts_with("http")) {
        const char* host = g_uri_get_host(uri.get());
        if (!host || !*host) return refuse();
    }
    return {};
}

}  // namespace quillane::shell_service
