/*
 * Parses each message the page posts, asks the permission check, and dispatches the command.
 * Commands without "plugin:" go to the shell's handler. "plugin:<service>|<command>" goes to the
 * named service inside an Invocation that carries the granted scope and the responder. Each
 * failure along the way is answered through respond.reject. The static envelope builders produce
 * the JSON texts that carry answers back to the page.
 */
#include "bridge.hpp"

#include <algorithm>

namespace quillane {

namespace {

constexpr std::string_view kPluginPrefix = "plugin:";

// Indent -1 gives compact output. Invalid UTF-8 in strings is replaced rather than thrown on, so a
// reply holding bad text still serialises.
std::string dump(const Json& json) { return json.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Standard base64 with '=' padding. Each 3 bytes become 4 digits, and a tail of 1 or 2 bytes
// becomes 2 or 3 digits padded to 4.
std::string base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of 4: for example, 4 bytes reserve 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t at = 0;
    for (; at + 3 <= bytes.size(); at += 3) {
        const std::uint32_t group = bytes[at] << 16 | bytes[at + 1] << 8 | bytes[at + 2];
        for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[group >> shift & 63];
    }
    if (const std::size_t left = bytes.size() - at; left > 0) {
        // With one byte left, for example 0x4D, the group is 0x4D0000. It yields the digits 'T'
        // and 'Q', then "==".
        const std::uint32_t group = bytes[at] << 16 | (left == 2 ? bytes[at + 1] << 8 : 0);
        out += kDigits[group >> 18 & 63];
        out += kDigits[group >> 12 & 63];
        out += left == 2 ? kDigits[group >> 6 & 63] : '=';
        out += '=';
    }
    return out;
}

}  // namespace

Bridge::Bridge(PermissionCheck check, CommandHandler shell_commands)
    : m_check(std::move(check)), m_shell_commands(std::move(shell_commands)) {}

void Bridge::add_service(std::unique_ptr<Service> service) {
    std::string name(service->name());
    // A later service with the same name replaces the earlier one.
    m_services.insert_or_assign(std::move(name), std::move(service));
}

Service* Bridge::service(std::string_view name) const {
    auto it = m_services.find(name);
    return it == m_services.end() ? nullptr : it->second.get();
}

void Bridge::handle(RunningApp& app, Window& window, const MessageOrigin& origin, std::string_view message,
                    Responder respond) {
    Json parsed = Json::parse(message, nullptr, false);
    // Text that is not JSON parses to a discarded value, which is not an object. It is rejected
    // below, just like an object without a string "cmd".
    const auto cmd = parsed.is_object() ? parsed.find("cmd") : parsed.end();
    if (cmd == parsed.end() || !cmd->is_string()) {
        respond.reject("invalid bridge message");
        return;
    }
    std::string command = std::move(cmd->get_ref<std::string&>());
    const auto found = parsed.find("args");
    // A missing or null "args" becomes an empty object; any other value is passed on unchanged.
    Json args = found == parsed.end() || found->is_null() ? Json::object() : std::move(*found);

    // Both labels are the window's own, as each window holds one web view.
    Caller caller{window.label(), window.label()};
    // The check runs before the prefix is looked at, so shell commands from a foreign origin are
    // refused too.
    auto scope = m_check(command, caller, origin);
    if (!scope) {
        respond.reject(scope.error().message);
        return;
    }

    if (!command.starts_with(kPluginPrefix)) {
        // A missing shell handler and one that returns false both answer "not found".
        if (!m_shell_commands || !m_shell_commands(app, window, command, args, respond))
            respond.reject("command " + command + " not found");
        return;
    }
    const std::string_view rest = std::string_view(command).substr(kPluginPrefix.size());
    const auto bar = rest.find('|');
    // Text after "plugin:" that has no '|' names no service.
    Service* target = bar == std::string_view::npos ? nullptr : service(rest.substr(0, bar));
    if (!target) {
        respond.reject("command " + command + " not found");
        return;
    }
    // The service receives only the part after '|': "plugin:webview|webview_size" reaches the
    // service named "webview" as "webview_size".
    target->invoke(Invocation{std::string(rest.substr(bar + 1)), std::move(args), std::move(caller), std::move(*scope),
                              std::move(respond)});
}

// Written as text around the value's own dump: building an object to dump
// would copy the value once more, and a reply can be a whole result set.
std::string Bridge::envelope(const Json& value) {
    // The value's dump is spliced straight into the text; head and the closing brace form the
    // surrounding object.
    constexpr std::string_view head = R"({"ok":true,"value":)";
    std::string out(head);
    out += dump(value);
    out += '}';
    return out;
}

std::string Bridge::channel_envelope(std::string_view channel) {
    Json envelope = Json::object();
    envelope["ok"] = true;
    envelope["channel"] = channel;
    return dump(envelope);
}

std::string Bridge::start_envelope(std::span<const std::uint8_t> start, std::size_t size, std::string_view stamp) {
    Json envelope = Json::object();
    envelope["ok"] = true;
    envelope["start"] = base64(start);
    envelope["size"] = size;
    envelope["stamp"] = stamp;
    return dump(envelope);
}

std::string Bridge::error_envelope(std::string_view text) {
    constexpr std::string_view head = R"({"ok":false,"error":)";
    std::string out(head);
    // The text goes through the JSON dumper, so quotes and control characters in it are escaped.
    out += dump(Json(text));
    out += '}';
    return out;
}

}  // namespace quillane
