#include "answer_channels.hpp"

#include "channel_stream.hpp"

#include <gdk/gdk.h>

namespace quillane::gtk {

namespace {

// Below GTK's redraw (and the frame clock's paint), above idle work.
constexpr gint kChannelReadPriority = GDK_PRIORITY_REDRAW + 10;

}  // namespace

std::string AnswerChannels::stash(ChannelContent content) {
    std::string key(OwnedChars(g_uuid_string_random()).get());
    m_channels.insert_or_assign(key, std::move(content));
    return key;
}

std::optional<AnswerChannels::Opened> AnswerChannels::take(std::string_view token) {
    auto it = m_channels.find(token);
    if (it == m_channels.end()) return std::nullopt;
    ChannelContent content = std::move(it->second);
    m_channels.erase(it);
    if (auto* rest = std::get_if<std::shared_ptr<BytesToFollow>>(&content)) {
        // The rest of the answer is still being read: the stream waits for
        // it, and tells the reader when the page lets the answer go. Its
        // length is left open, as the file may still change.
        auto waiting = channel_stream_new_waiting(kChannelReadPriority, [wanted = std::weak_ptr<BytesToFollow>(*rest)] {
            if (const auto rest = wanted.lock()) rest->give_up();
        });
        auto filler = std::make_shared<ChannelFiller>(std::move(waiting.filler));
        // The outcome is taken by reference: by value, GCC 12's optimised
        // builds take the moved-out bytes for uninitialised (a false
        // warning, fatal under -Werror) as soon as this file changes a little.
        (*rest)->when_settled([filler](Result<Bytes>&& outcome) {
            if (outcome) filler->supply(bytes_taking_over(std::move(*outcome)));
            else filler->fail(outcome.error().message);
        });
        return Opened{std::move(waiting.stream), -1};
    }
    OwnedBytes bytes = bytes_taking_over(std::move(std::get<Bytes>(content)));
    const auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
    // A large answer is read in many small pieces; each completes below
    // GTK's redraw, so the window goes on painting while it arrives.
    return Opened{channel_stream_new(std::move(bytes), kChannelReadPriority), size};
}

}  // namespace quillane::gtk
