#include "events.hpp"

#include <algorithm>

namespace quillane {

std::uint32_t EventBus::listen(std::string event, std::string webview_label, std::uint64_t handler) {
    const auto id = m_next_id++;
    m_listeners.push_back({id, std::move(event), std::move(webview_label), handler});
    return id;
}

void EventBus::unlisten(std::string_view event, std::uint32_t event_id) {
    std::erase_if(m_listeners, [&](const Listener& l) { return l.id == event_id && l.event == event; });
}

void EventBus::forget_webview(std::string_view webview_label) {
    std::erase_if(m_listeners, [&](const Listener& l) { return l.webview_label == webview_label; });
}

std::size_t EventBus::emit(std::string_view event, const Json& payload, const ScriptSink& sink) const {
    // Copy first: a listener's page may register or remove listeners while we
    // deliver, which must not disturb this round.
    const auto listeners = m_listeners;
    std::size_t delivered = 0;
    for (const auto& l : listeners) {
        if (l.event != event) continue;
        if (sink(l.webview_label, callback_script(l.handler, event, l.id, payload))) ++delivered;
    }
    return delivered;
}

std::size_t EventBus::emit_to(std::string_view webview_label, std::string_view event, const Json& payload,
                              const ScriptSink& sink) const {
    const auto listeners = m_listeners;
    std::size_t delivered = 0;
    for (const auto& l : listeners) {
        if (l.event != event || l.webview_label != webview_label) continue;
        if (sink(l.webview_label, callback_script(l.handler, event, l.id, payload))) ++delivered;
    }
    return delivered;
}

std::string EventBus::callback_script(std::uint64_t handler, std::string_view event, std::uint32_t event_id,
                                      const Json& payload) {
    Json message = Json::object();
    message["event"] = event;
    message["id"] = event_id;
    message["payload"] = payload;
    return "window.__QUILLANE_INTERNALS__.runCallback(" + std::to_string(handler) + ", " +
           message.dump(-1, ' ', false, Json::error_handler_t::replace) + ");";
}

bool EventBus::valid_name(std::string_view event) {
    return !event.empty() && std::ranges::all_of(event, [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
               c == ':' || c == '_';
    });
}

}  // namespace quillane
