#include "bridge.hpp"

namespace quillane {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

Bridge::Bridge(PermissionCheck check, CommandHandler shell_commands)
    : m_check(std::move(check)), m_shell_commands(std::move(shell_commands)) {}

void Bridge::add_service(std::unique_ptr<Service> service) {
    std::string name(service->name());
    m_services.insert_or_assign(std::move(name), std::move(service));
}

Service* Bridge::service(std::string_view name) const {
    auto it = m_services.find(name);
    return it == m_services.end() ? nullptr : it->second.get();
}

void Bridge::handle(AppHandle& app, Window& window, const MessageOrigin& origin, std::string_view message,
                    Responder respond) {
    Json parsed = Json::parse(message, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object() || !parsed.contains("cmd") || !parsed["cmd"].is_string()) {
        respond.reject("invalid bridge message");
        return;
    }
    std::string command = parsed["cmd"].get<std::string>();
    Json args = parsed.contains("args") ? std::move(parsed["args"]) : Json::object();
    if (args.is_null()) args = Json::object();

    Caller caller{window.label(), window.label()};
    auto scope = m_check(command, caller, origin);
    if (!scope) {
        respond.reject(scope.error().message);
        return;
    }

    if (!command.starts_with(kPluginPrefix)) {
        if (!m_shell_commands || !m_shell_commands(app, window, command, args, respond))
            respond.reject("command " + command + " not found");
        return;
    }
    const std::string_view rest = std::string_view(command).substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    Service* target = bar == std::string_view::npos ? nullptr : service(rest.substr(0, bar));
    if (!target) {
        respond.reject("command " + command + " not found");
        return;
    }
    target->invoke(Invocation{std::string(rest.substr(bar + 1)), std::move(args), std::move(caller),
                              std::move(*scope), std::move(respond)});
}

std::string Bridge::envelope(const Json& value) {
    Json out = Json::object();
    out["ok"] = true;
    out["value"] = value;
    return dump(out);
}

std::string Bridge::error_envelope(std::string_view text) {
    Json out = Json::object();
    out["ok"] = false;
    out["error"] = text;
    return dump(out);
}

}  // namespace quillane
