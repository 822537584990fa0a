#pragma once

#include "gobject.hpp"

#include <gio/gio.h>

#include <functional>
#include <string>

namespace quillane::gtk {

// A stream over `bytes` whose asynchronous reads complete from an idle source
// at `priority` of the calling thread's main context, whatever priority the
// reader asks for. The web view reads an answer 8 KB at a time and asks for
// the next piece as soon as one arrives; at its own priority those reads kept
// the main loop busy above GTK's redraw, and the window showed no new frame
// until the whole answer was in.
//
// The stream owns the bytes and lets them go when it is closed, when a read is
// cancelled (the reader has given the answer up, e.g. the page went away), or
// when it is finalized. A pending read holds the stream alive until its
// callback has run.
GRef<GInputStream> channel_stream_new(OwnedBytes bytes, gint priority);

// Hands a waiting channel stream its bytes, or the reason they will not come.
// Answers once; dropped without an answer, it fails the stream, so that no
// read waits forever. Holds the stream until then. Main thread only.
class ChannelFiller {
public:
    explicit ChannelFiller(GRef<GInputStream> stream) : m_stream(std::move(stream)) {}
    ChannelFiller(ChannelFiller&&) noexcept = default;
    ChannelFiller& operator=(ChannelFiller&&) = delete;
    ~ChannelFiller();

    void supply(OwnedBytes bytes);
    void fail(const std::string& message);

private:
    GRef<GInputStream> m_stream;
};

// A stream like the one above whose bytes are still being read elsewhere:
// a read waits, without holding up the main loop, until the filler answers,
// and then completes as above, or fails with the filler's message. A read
// cancelled while it waits completes at once. `on_let_go` runs once when the
// stream lets its bytes go before they came (closed, a read cancelled).
struct WaitingChannel {
    GRef<GInputStream> stream;
    ChannelFiller filler;
};
WaitingChannel channel_stream_new_waiting(gint priority, std::function<void()> on_let_go);

}  // namespace quillane::gtk
