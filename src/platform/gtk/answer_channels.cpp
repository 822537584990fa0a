#include "answer_channels.hpp"

#include "channel_stream.hpp"

#include <gdk/gdk.h>

namespace quillane::gtk {

namespace {

// Below GTK's redraw (and the frame clock's paint), above idle work.
constexpr gint kChannelReadPriority = GDK_PRIORITY_REDRAW + 10;

}  // namespace

std::string AnswerChannels::stash(Bytes content) {
    std::string key(OwnedChars(g_uuid_string_random()).get());
    m_channels.insert_or_assign(key, std::move(content));
    return key;
}

std::optional<AnswerChannels::Opened> AnswerChannels::take(std::string_view token) {
    auto it = m_channels.find(token);
    if (it == m_channels.end()) return std::nullopt;
    OwnedBytes bytes = bytes_taking_over(std::move(it->second));
    m_channels.erase(it);
    const auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    // A large answer is read in many small pieces; each completes below
    // GTK's redraw, so the window goes on painting while it arrives.
    return Opened{channel_stream_new(std::move(bytes), kChannelReadPriority), size};
}

}  // namespace quillane::gtk
