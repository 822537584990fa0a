#pragma once

#include "app.hpp"
#include "events.hpp"

#include <memory>
#include <string>

// The platform's own services: "app", "window", "event" and "webview".
namespace quillane::core_services {

struct PackageInfo {
    std::string name;
    std::string version;
    std::string identifier;
};

// Version of this platform layer, answered by "plugin:app|platform_version".
inline constexpr std::string_view kPlatformVersion = "1.0.0";

std::unique_ptr<Service> make_app_service(PackageInfo package);
std::unique_ptr<Service> make_window_service(RunningApp& app);
std::unique_ptr<Service> make_event_service(RunningApp& app, EventBus& bus);
std::unique_ptr<Service> make_webview_service(RunningApp& app);

}  // namespace quillane::core_services
