/*
 * Keeps page listeners in registration order and turns each emit into one script per matching
 * listener, handed to the caller's sink. Both emits work on a copy of the list, so changes made
 * during delivery count only from the next emit. The returned count includes only scripts the sink
 * reported as run.
 */
#include "events.hpp"

#include "wire_names.hpp"

#include <algorithm>

namespace quillane {

std::uint32_t EventBus::listen(std::string event, std::string page, std::string about, std::uint64_t callback) {
    // The first listener gets 1, the next 2, and so on; the id returns in every delivery and is
    // what unlisten takes.
    const auto id = m_next_id++;
    m_listeners.push_back({id, std::move(event), std::move(page), std::move(about), callback});
    return id;
}

void EventBus::unlisten(std::string_view event, std::uint32_t listener) {
    // Both id and event must match, so an id given with another event's name removes nothing.
    std::erase_if(m_listeners, [&](const Listener& l) { return l.id == listener && l.event == event; });
}

void EventBus::forget_webview(std::string_view webview_label) {
    std::erase_if(m_listeners, [&](const Listener& l) { return l.page == webview_label; });
}

std::size_t EventBus::emit(std::string_view event, const Json& payload, const ScriptSink& sink) const {
    // Copy first: a listener's page may register or remove listeners while we
    // deliver, which must not disturb this round.
    const auto listeners = m_listeners;
    std::size_t delivered = 0;
    for (const auto& l : listeners) {
        if (l.event != event) continue;
        if (sink(l.page, callback_script(l.callback, event, l.id, payload))) ++delivered;
    }
    return delivered;
}

std::size_t EventBus::emit_to(std::string_view webview_label, std::string_view event, const Json& payload,
                              const ScriptSink& sink) const {
    const auto listeners = m_listeners;
    std::size_t delivered = 0;
    for (const auto& l : listeners) {
        // A listener with an empty about takes events about every web view; one with about "main"
        // takes only those emitted to "main".
        if (l.event != event || (!l.about.empty() && l.about != webview_label)) continue;
        if (sink(l.page, callback_script(l.callback, event, l.id, payload))) ++delivered;
    }
    return delivered;
}

std::string EventBus::callback_script(std::uint64_t callback, std::string_view event, std::uint32_t listener,
                                      const Json& payload) {
    Json message = Json::object();
    message["event"] = event;
    message["id"] = listener;
    message["payload"] = payload;
    // For callback 7, listener 3 and payload 1 this yields window.__QUILLANE_BRIDGE__.deliver(7,
    // {"event":...,"id":3,"payload":1}); with the replace handler, invalid UTF-8 in strings
    // becomes replacement characters instead of an exception.
    return "window." + std::string(wire::kPageClient) + ".deliver(" + std::to_string(callback) + ", " +
           message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

bool EventBus::valid_name(std::string_view event) {
    return !event.empty() && std::ranges::all_of(event, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

}  // namespace quillane
