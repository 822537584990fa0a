#pragma once

#include "platform/app/app.hpp"
#include "platform/app/context.hpp"
#include "platform/app/state.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

// The desktop platform: builder, application and event loop on GTK and
// WebKitGTK. No GTK type appears in this header.
namespace quillane::gtk {
class WebWindows;
}

namespace quillane::platform {

// What a service gets from the platform when the application is built.
struct ServiceEnv {
    PostToMain post_to_main;
    // The per-user configuration folder named after the app's identifier; not
    // created here.
    std::filesystem::path config_dir;
    AppHandle& app;
    // The same windows with their GTK widgets, for services that show their own.
    gtk::WebWindows& web_windows;
};
using ServiceFactory = std::function<std::unique_ptr<Service>(const ServiceEnv&)>;

class Application {
public:
    virtual ~Application() = default;
    // Runs the event loop; the process ends when it ends.
    [[noreturn]] virtual void run(RunEventHandler on_event) = 0;
};

class Builder {
public:
    Builder& plugin(ServiceFactory factory);
    template <class T>
    Builder& manage(std::shared_ptr<T> value) {
        m_state.manage(std::move(value));
        return *this;
    }
    Builder& invoke_handler(CommandHandler handler);
    Builder& setup(SetupHook hook);
    Result<std::unique_ptr<Application>> build(AppContext context);

private:
    std::vector<ServiceFactory> m_plugins;
    StateRegistry m_state;
    CommandHandler m_commands;
    SetupHook m_setup;
};

// A plain-text description of a GLib error, for messages that carry it.
std::string describe_gerror(const void* gerror);

}  // namespace quillane::platform
