#pragma once

#include "gobject.hpp"

#include <gio/gio.h>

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

}  // namespace quillane::gtk
