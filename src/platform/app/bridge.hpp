#pragma once

#include "app.hpp"
#include "platform/core/invocation.hpp"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quillane {

// Where a bridge message came from, as the web view reports it.
struct MessageOrigin {
    std::string page_url;  // the URL of the page that posted it
    bool top_frame = true;
};

// Routes the page's bridge messages: service commands ("plugin:<ns>|<cmd>")
// through the permission check to their service, every other command to the
// shell's handler. Every message is answered, with an error text when it
// cannot be carried out. Main thread only.
class Bridge {
public:
    // Decides whether a command may run and with which scope; answers the
    // refusal text otherwise. Asked for every command, the shell's own
    // included, so that calls from a foreign page or frame never run.
    using PermissionCheck =
        std::function<Result<Scope>(std::string_view command, const Caller& caller, const MessageOrigin& origin)>;

    Bridge(PermissionCheck check, CommandHandler shell_commands);

    void add_service(std::unique_ptr<Service> service);
    Service* service(std::string_view name) const;

    // `message` is the text the page posted: {"cmd": "...", "args": {...}}.
    void handle(RunningApp& app, Window& window, const MessageOrigin& origin, std::string_view message,
                Responder respond);

    // The text form of an answer that is not raw bytes:
    // {"ok":true,"value":...} or {"ok":false,"error":"..."}.
    static std::string envelope(const Json& value);
    static std::string error_envelope(std::string_view text);

    // Raw bytes wait in a one-time channel that the page fetches (the whole
    // protocol: platform/gtk/answer_channels.hpp): {"ok":true,"channel":"..."}.
    static std::string channel_envelope(std::string_view channel);
    // A large file's start travels in the reply itself, in base64, so that the
    // page shows it before it fetches anything:
    // {"ok":true,"start":"...","size":N,"stamp":"..."}; see StartOfFile.
    static std::string start_envelope(std::span<const std::uint8_t> start, std::size_t size, std::string_view stamp);

private:
    PermissionCheck m_check;
    CommandHandler m_shell_commands;
    std::map<std::string, std::unique_ptr<Service>, std::less<>> m_services;
};

}  // namespace quillane
