#include "uri_list.hpp"

#include "percent_escape.hpp"
#include "utf8.hpp"

#include <algorithm>
#include <cctype>
#include <optional>

namespace quillane {

namespace {

bool same_ascii_text(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

std::optional<std::string> decode_path(std::string_view escaped) {
    std::string path;
    path.reserve(escaped.size());
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '%') {
            path.push_back(escaped[i]);
            continue;
        }
        // This is stricter than percent_decode: a "%" without two hex digits after it, as in
        // "/a%2" or "/a%zz", rejects the whole URI.
        if (i + 2 >= escaped.size()) return std::nullopt;
        const int high = hex_digit_value(escaped[i + 1]);
        const int low = hex_digit_value(escaped[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        const char byte = static_cast<char>(high * 16 + low);
        // An escaped separator or NUL would name a different file than the
        // URI's own segments say.
        if (byte == '\0' || byte == '/') return std::nullopt;
        path.push_back(byte);
        i += 2;
    }
    if (!is_valid_utf8(path)) return std::nullopt;
    return path;
}

std::optional<std::string> local_path(std::string_view uri, std::string_view host_name) {
    constexpr std::string_view scheme = "file:";
    // The scheme is matched without regard to case, so "FILE:/x" is accepted.
    if (uri.size() < scheme.size() || !same_ascii_text(uri.substr(0, scheme.size()), scheme)) return std::nullopt;
    std::string_view rest = uri.substr(scheme.size());
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !same_ascii_text(host, "localhost") && !same_ascii_text(host, host_name))
            return std::nullopt;
        rest.remove_prefix(slash);
    }
    // Without "//", the rest must itself be absolute: "file:/tmp/a" passes and "file:tmp/a" does
    // not.
    if (!rest.starts_with('/')) return std::nullopt;
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    return decode_path(rest);
}

}  // namespace

std::vector<std::string> local_paths_from_uri_list(std::string_view list, std::string_view host_name) {
    std::vector<std::string> paths;
    while (!list.empty()) {
        const auto end = list.find('\n');
        std::string_view line = list.substr(0, end);
        list = end == std::string_view::npos ? std::string_view() : list.substr(end + 1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
        while (!line.empty() && std::isspace(static_cast<unsigned char>(line.front()))) line.remove_prefix(1);
        if (line.empty() || line.starts_with('#')) continue;
        if (auto path = local_path(line, host_name)) paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace quillane
