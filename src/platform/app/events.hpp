#pragma once

#include "platform/core/json.hpp"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// Page listeners of native events. A page registers a callback (a number the
// page-side bridge gave it) for an event name, either for events about one web
// view (by its label) or for all of them; an emit turns into one script per
// listener that calls that callback with {event, id, payload} through the
// page's bridge client (wire::kPageClient), run in the page
// that registered it. Only the listeners registered at the moment of the emit
// receive it.
class EventBus {
public:
    // Runs a script in the web view with this label.
    using ScriptSink = std::function<bool(const std::string& webview_label, std::string script)>;

    // `page` is the web view whose page registers; `about` the web view whose
    // events it wants, or empty for every one. Returns the listener id.
    std::uint32_t listen(std::string event, std::string page, std::string about, std::uint64_t callback);
    void unlisten(std::string_view event, std::uint32_t listener);
    // A page that loads again starts with no listeners.
    void forget_webview(std::string_view webview_label);

    // To every listener of the event. Returns how many listeners got it.
    std::size_t emit(std::string_view event, const Json& payload, const ScriptSink& sink) const;
    // To the listeners of the event that asked for this web view's events or
    // for every web view's.
    std::size_t emit_to(std::string_view webview_label, std::string_view event, const Json& payload,
                        const ScriptSink& sink) const;

    // The script that hands one event to a page callback. The payload is
    // written as JSON, never pasted as text.
    static std::string callback_script(std::uint64_t callback, std::string_view event, std::uint32_t listener,
                                       const Json& payload);

    // A valid event name: letters, digits, '-', '/', ':' and '_'.
    static bool valid_name(std::string_view event);

private:
    struct Listener {
        std::uint32_t id;
        std::string event;
        std::string page;
        std::string about;  // empty: every web view
        std::uint64_t callback;
    };
    std::vector<Listener> m_listeners;
    std::uint32_t m_next_id = 1;
};

}  // namespace quillane
