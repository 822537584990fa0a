#pragma once

#include "bridge.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quillane::assets {
struct AssetTable;
}

namespace quillane {

// A window the platform creates when the event loop is ready.
struct WindowConfig {
    std::string label;
    bool create = true;
    std::string url;  // a path of the page, served from the asset table
    bool drag_drop_enabled = true;
    bool center = false;
    double width = 800;
    double height = 600;
    // The smallest size the user may resize the page's area to; 0 for none.
    double min_width = 0;
    double min_height = 0;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title;
    bool fullscreen = false;
    bool focus = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool shadow = true;
    bool zoom_hotkeys_enabled = false;
    bool devtools = false;
};

struct SecurityConfig {
    // Served with every resource; empty for none.
    std::string content_security_policy;
    bool freeze_prototype = false;
    std::string capability_identifier;
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;  // also names the per-user configuration folder
    std::vector<WindowConfig> windows;
    SecurityConfig security;
    std::string page_dist_dir;  // where the page build came from, for reference
    std::vector<std::string> icons;
};

struct PackageInfo {
    std::string name;
    std::string version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// Everything compiled in that the platform needs to build the application.
struct AppContext {
    Config config;
    PackageInfo package;
    Bridge::PermissionCheck permission_check;
    const assets::AssetTable* assets = nullptr;
    // 32x32 RGBA, rows from the top.
    std::span<const std::uint8_t> default_window_icon;
};

}  // namespace quillane
