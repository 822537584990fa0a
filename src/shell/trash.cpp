#include "trash.hpp"

#include "log.hpp"
#include "platform/glib/holders.hpp"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <system_error>

namespace quillane::shell {

namespace {

namespace stdfs = std::filesystem;

Result<void> refuse(const std::string& path, std::string_view reason) {
    return fail("Cannot move " + path + " to the Trash: " + std::string(reason));
}

bool has_hidden_component(const stdfs::path& path) {
    return std::ranges::any_of(path, [](const stdfs::path& part) { return part.native().starts_with('.'); });
}

bool has_markdown_extension(std::string name) {
    std::ranges::transform(name, name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 4> extensions = {".md", ".markdown", ".mdx", ".mdown"};
    return std::ranges::any_of(extensions, [&](std::string_view ext) { return name.ends_with(ext); });
}

}  // namespace

Result<void> check_trash_target(const std::string& path) {
    if (path.find('\0') != std::string::npos) return refuse(path, "the path contains a NUL character");
    const stdfs::path p(path);
    if (!p.is_absolute()) return refuse(path, "not an absolute path");
    // "." and ".." begin with a dot too, so no path that walks around is let through.
    if (has_hidden_component(p)) return refuse(path, "hidden files and files in hidden folders are left alone");
    if (!p.has_filename() || !has_markdown_extension(p.filename().native()))
        return refuse(path, "not a Markdown file (.md, .markdown, .mdx, .mdown)");

    std::error_code error;
    const auto status = stdfs::symlink_status(p, error);
    if (error || !stdfs::exists(status)) return refuse(path, "no such file");
    if (!stdfs::is_regular_file(status)) return refuse(path, "not a regular file");
    // A visible folder may be a link into a hidden one.
    const auto folder = stdfs::canonical(p.parent_path(), error);
    if (error) return refuse(path, "its folder cannot be resolved: " + error.message());
    if (has_hidden_component(folder)) return refuse(path, "hidden files and files in hidden folders are left alone");
    return {};
}

Result<void> move_to_trash(const std::string& path) {
    if (auto allowed = check_trash_target(path); !allowed) {
        log_line("⚠️ " + allowed.error().message);
        return allowed;
    }
    const auto file = GRef<GFile>::adopt(g_file_new_for_path(path.c_str()));
    OwnedError error;
    // No fallback: where the file system has no trash, the file stays.
    if (!g_file_trash(file.get(), nullptr, error.out())) {
        auto failed = refuse(path, error ? error.get()->message : "the trash is not available");
        log_line("⚠️ " + failed.error().message);
        return failed;
    }
    log_line("✅ Moved to the Trash: " + path);
    return {};
}

}  // namespace quillane::shell
