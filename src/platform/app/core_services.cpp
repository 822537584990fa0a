/*
 * Provides the four built-in services (app, window, event and webview) that the bridge reaches
 * through "plugin:<name>|<command>". Each invoke matches the command text and reads its arguments
 * with the args helpers. It then answers once through the invocation's responder: with a value, or
 * with a rejection for bad arguments, a failed window operation or an unknown command. Window and
 * webview commands act on the caller's own window unless the arguments name another one by
 * "label". Event commands go to the shared EventBus or to RunningApp's emit functions.
 */
#include "core_services.hpp"

#include "platform/core/args.hpp"

#include <map>

namespace quillane::core_services {

namespace {

// Rebuilds the full bridge name, in the same wording Bridge uses for a command it cannot route.
std::string unknown(std::string_view service, std::string_view command) {
    return "command plugin:" + std::string(service) + "|" + std::string(command) + " not found";
}

// On failure, rejects with the error's text and returns false. The caller must then return at
// once, because the responder has already answered.
template <class T>
bool answer(Responder& respond, Result<T> result) {
    if (!result) {
        respond.reject(result.error().message);
        return false;
    }
    return true;
}

class AppService final : public Service {
public:
    explicit AppService(PackageInfo package) : m_package(std::move(package)) {}
    std::string_view name() const override { return "app"; }

    void invoke(Invocation call) override {
        const auto& cmd = call.command;
        if (cmd == "version") return call.respond.resolve(m_package.version);
        if (cmd == "name") return call.respond.resolve(m_package.name);
        if (cmd == "identifier") return call.respond.resolve(m_package.identifier);
        if (cmd == "platform_version") return call.respond.resolve(std::string(kPlatformVersion));
        // Not installed from a package format that the app could name.
        if (cmd == "bundle_type") return call.respond.resolve(nullptr);
        // Listeners are only recorded here. The same handler registered twice is stored twice.
        if (cmd == "register_listener") {
            auto event = args::required_string(call.args, "event", cmd);
            auto handler = args::required_integer(call.args, "handler", cmd);
            // The short-circuit means a missing event is reported and the handler argument is then
            // not reported as well, so the responder answers only once.
            if (!answer(call.respond, event) || !answer(call.respond, handler)) return;
            m_listeners[*event].push_back(*handler);
            return call.respond.resolve(nullptr);
        }
        if (cmd == "remove_listener") {
            auto event = args::required_string(call.args, "event", cmd);
            auto handler = args::required_integer(call.args, "handler", cmd);
            if (!answer(call.respond, event) || !answer(call.respond, handler)) return;
            // Removes every copy of the handler. For an event never registered, operator[] creates
            // an empty entry first.
            std::erase(m_listeners[*event], *handler);
            return call.respond.resolve(nullptr);
        }
        call.respond.reject(unknown(name(), cmd));
    }

private:
    PackageInfo m_package;
    // Application-level listeners (such as a back-button request); nothing on
    // this desktop emits them, but the page may register and remove them.
    std::map<std::string, std::vector<std::int64_t>> m_listeners;
};

// Defaults to the caller's own window. A string "label" argument targets another window, and a
// "label" of any other type is ignored. Returns null when no window has the label.
Window* target_window(RunningApp& app, const Invocation& call) {
    std::string label = call.caller.window_label;
    if (call.args.is_object() && call.args.contains("label") && call.args["label"].is_string())
        label = call.args["label"].get<std::string>();
    return app.window(label);
}

class WindowService final : public Service {
public:
    explicit WindowService(RunningApp& app) : m_app(app) {}
    std::string_view name() const override { return "window"; }

    void invoke(Invocation call) override {
        const auto& cmd = call.command;
        // The window is looked up before the command is matched, so an unknown command aimed at a
        // missing window answers "window not found".
        Window* window = target_window(m_app, call);
        if (!window) return call.respond.reject("window not found");
        if (cmd == "set_title") {
            auto value = args::required_string(call.args, "value", cmd);
            if (!answer(call.respond, value)) return;
            // The title is set only after the value argument is found; a failing set_title
            // rejects, and success resolves with null.
            if (answer(call.respond, window->set_title(*value))) call.respond.resolve(nullptr);
            return;
        }
        if (cmd == "is_fullscreen") return call.respond.resolve(window->is_fullscreen());
        if (cmd == "is_maximized") return call.respond.resolve(window->is_maximized());
        if (cmd == "start_dragging") {
            if (answer(call.respond, window->start_dragging())) call.respond.resolve(nullptr);
            return;
        }
        if (cmd == "internal_toggle_maximize") {
            if (answer(call.respond, window->toggle_maximize())) call.respond.resolve(nullptr);
            return;
        }
        call.respond.reject(unknown(name(), cmd));
    }

private:
    RunningApp& m_app;
};

class EventService final : public Service {
public:
    EventService(RunningApp& app, EventBus& bus) : m_app(app), m_bus(bus) {}
    std::string_view name() const override { return "event"; }

    void invoke(Invocation call) override {
        const auto& cmd = call.command;
        // Every event command needs a valid "event" name, unlisten included, and the name is
        // checked before the command is matched.
        auto event = args::required_string(call.args, "event", cmd);
        if (!answer(call.respond, event)) return;
        if (!EventBus::valid_name(*event)) return call.respond.reject("invalid event name: " + *event);
        if (cmd == "listen") {
            auto callback = args::required_integer(call.args, "callback", cmd);
            if (!answer(call.respond, callback)) return;
            std::string about;
            // An absent "webview" reads as null, which leaves about empty.
            const Json& webview = call.args.contains("webview") ? call.args["webview"] : Json(nullptr);
            if (webview.is_string()) about = webview.get<std::string>();
            else if (!webview.is_null())
                return call.respond.reject(args::error_text(cmd, "webview", "expected a label or null"));
            // The listener is filed under the caller's own webview label, together with the
            // requested webview (empty when none was named) and the page's callback number. The
            // bus's return value is the answer.
            return call.respond.resolve(m_bus.listen(*event, call.caller.webview_label, std::move(about),
                                                     static_cast<std::uint64_t>(*callback)));
        }
        if (cmd == "unlisten") {
            auto id = args::required_integer(call.args, "listener", cmd);
            if (!answer(call.respond, id)) return;
            // The listener id arrives as an integer and is passed to the bus as a 32-bit value.
            m_bus.unlisten(*event, static_cast<std::uint32_t>(*id));
            return call.respond.resolve(nullptr);
        }
        // A missing payload is sent as null.
        const Json payload = call.args.contains("payload") ? call.args["payload"] : Json(nullptr);
        if (cmd == "emit") {
            if (answer(call.respond, m_app.emit(*event, payload))) call.respond.resolve(nullptr);
            return;
        }
        if (cmd == "emit_to") {
            std::string target;
            // target may be a label string, or an object whose "label" is a string; anything else
            // is rejected.
            const Json& t = call.args.contains("target") ? call.args["target"] : Json(nullptr);
            if (t.is_string()) target = t.get<std::string>();
            else if (t.is_object() && t.contains("label") && t["label"].is_string())
                target = t["label"].get<std::string>();
            else return call.respond.reject(args::error_text(cmd, "target", "expected a label"));
            // emit_to reaches only the listeners of the web view with that label.
            if (answer(call.respond, m_app.emit_to(target, *event, payload))) call.respond.resolve(nullptr);
            return;
        }
        call.respond.reject(unknown(name(), cmd));
    }

private:
    RunningApp& m_app;
    EventBus& m_bus;
};

class WebviewService final : public Service {
public:
    explicit WebviewService(RunningApp& app) : m_app(app) {}
    std::string_view name() const override { return "webview"; }

    void invoke(Invocation call) override {
        const auto& cmd = call.command;
        if (cmd == "get_all_webviews") {
            Json list = Json::array();
            // Lists one entry per window. The webview label and the window label are the same,
            // matching the one-webview-per-window model.
            for (Window* w : m_app.windows()) list.push_back({{"label", w->label()}, {"windowLabel", w->label()}});
            return call.respond.resolve(std::move(list));
        }
        Window* window = target_window(m_app, call);
        // get_all_webviews is answered before this lookup, so it works even when the caller names
        // a missing label.
        if (!window) return call.respond.reject("webview not found");
        if (cmd == "print") {
            if (answer(call.respond, window->print())) call.respond.resolve(nullptr);
            return;
        }
        // Position and size both come from one rect, in physical pixels.
        const auto rect = window->webview_rect();
        if (cmd == "webview_position") return call.respond.resolve({{"x", rect.x}, {"y", rect.y}});
        if (cmd == "webview_size") return call.respond.resolve({{"width", rect.width}, {"height", rect.height}});
        if (cmd == "internal_toggle_devtools") {
            if (answer(call.respond, window->toggle_devtools())) call.respond.resolve(nullptr);
            return;
        }
        call.respond.reject(unknown(name(), cmd));
    }

private:
    RunningApp& m_app;
};

}  // namespace

// Each factory returns its service as a Service for Bridge::add_service. The services keep the
// RunningApp and EventBus references, so those objects must outlive them.
std::unique_ptr<Service> make_app_service(PackageInfo package) {
    return std::make_unique<AppService>(std::move(package));
}
std::unique_ptr<Service> make_window_service(RunningApp& app) { return std::make_unique<WindowService>(app); }
std::unique_ptr<Service> make_event_service(RunningApp& app, EventBus& bus) {
    return std::make_unique<EventService>(app, bus);
}
std::unique_ptr<Service> make_webview_service(RunningApp& app) { return std::make_unique<WebviewService>(app); }

}  // namespace quillane::core_services
