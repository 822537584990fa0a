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
    RunningApp& app;
    // The same windows with their GTK widgets, for services that show their own.
    gtk::WebWindows& web_windows;
};
using ServiceFactory = std::function<std::unique_ptr<Service>(const ServiceEnv&)>;

// What the app says when a window is asked to close (its close button, the
// menu's Quit): close now; wait, because work the user would lose is under
// way; or ask the user first.
enum class CloseAnswer { close, wait, ask };

// The question asked before a close would lose the user's work.
struct CloseQuestion {
    std::string heading;
    std::string detail;
    std::string keep_label;
    std::string close_label;
};

// Consulted on the main thread at every request to close a window. While it
// answers `wait`, it is asked again every 50 ms for up to `wait_limit`; then,
// or when it answers `ask`, the question is shown and the window closes only
// if the user chooses to.
struct CloseGuard {
    std::function<CloseAnswer(RunningApp&)> answer;
    CloseQuestion question;
    int wait_limit_ms = 5000;
};

class Application {
public:
    virtual ~Application() = default;
    // Runs the event loop until the last window has closed and answers the
    // exit status. The services, their workers included, are still alive when
    // it returns and end with the Application.
    virtual int run(AppEventHandler on_event) = 0;
};

class Builder {
public:
    Builder& add_service(ServiceFactory factory);
    template <class T>
    Builder& share(std::shared_ptr<T> value) {
        m_shared.add(std::move(value));
        return *this;
    }
    Builder& handle_commands(CommandHandler handler);
    Builder& on_start(StartHook hook);
    Builder& close_guard(CloseGuard guard);
    Result<std::unique_ptr<Application>> build(AppContext context);

private:
    std::vector<ServiceFactory> m_services;
    SharedValues m_shared;
    CommandHandler m_commands;
    StartHook m_on_start;
    CloseGuard m_close_guard;
};

}  // namespace quillane::platform
