#pragma once

#include "platform/core/invocation.hpp"
#include "platform/glib/holders.hpp"

#include <gio/gio.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quillane::gtk {

// One-time answer channels: how raw bytes (a file's contents) reach the page,
// since a script message reply carries only text.
// 1. A service answers bytes (a Reply holding Bytes;
//    platform/core/invocation.hpp). A large file's rest is answered a
//    megabyte at a time, each over its own channel, so that the web view
//    never holds tens of megabytes of it at once (it gathers a channel's body
//    in pieces of that size, and holds the page meanwhile).
// 2. The web window's reply (web_window.cpp) stashes them here under a fresh
//    random token and replies {"ok":true,"channel":token}
//    (Bridge::channel_envelope).
// 3. The page's bridge client (web/src/bridge.ts) fetches wire::kChannelPath
//    and the token from its own origin; the scheme server (scheme_server.hpp)
//    takes the channel from here: a token is handed out once and forgotten,
//    so a second fetch, or a token never given, is "no such answer". The page
//    fetches every channel it is handed, even an answer it has dropped, so
//    that no bytes wait here.
// 4. The bytes go out through a stream (channel_stream.hpp) whose reads
//    complete below GTK's redraw, so the window paints while they arrive.
// 5. A page that loads again empties the table: answers nobody fetched go
//    with the page that asked for them.
// Main thread only.
class AnswerChannels {
public:
    struct Opened {
        GRef<GInputStream> stream;
        gint64 size = 0;
    };

    // Keeps `content` for one fetch; answers the channel's token.
    std::string stash(Bytes content);
    // The stream of the channel under `token`, which is forgotten; null for a
    // token that is not (or no longer) here.
    std::optional<Opened> take(std::string_view token);
    void clear() { m_channels.clear(); }

private:
    std::map<std::string, Bytes, std::less<>> m_channels;
};

// The bytes stay where they are: the GBytes owns them from here and frees
// them when the last reader lets go.
template <class ByteVector>
OwnedBytes bytes_taking_over(ByteVector content) {
    auto owned = std::make_unique<ByteVector>(std::move(content));
    ByteVector* bytes = owned.get();
    return OwnedBytes(g_bytes_new_with_free_func(
        bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<ByteVector*>(p); }, owned.release()));
}

}  // namespace quillane::gtk
