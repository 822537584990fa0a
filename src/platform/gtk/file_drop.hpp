#pragma once

#include "gobject.hpp"
#include "platform/core/json.hpp"

#include <webkit2/webkit2.h>

#include <functional>
#include <string_view>
#include <vector>

namespace quillane::gtk {

// Receives one drag event for the page: its name and its payload.
using DragEventSink = std::function<void(std::string_view event, const Json& payload)>;

// Takes every drag over `view` away from WebKit, so that the page's own drag
// events never see it and a dropped file never loads as a page, and reports it
// through `sink` instead: wire::kDragEnter {position}, wire::kDragOver
// {position}, wire::kDragDrop {paths, position}, wire::kDragLeave null.
// Positions are CSS pixels from the page's top-left corner; paths are the
// absolute local paths of the drop's `text/uri-list`. Only copies (or links)
// are accepted, so a source never deletes what it dropped here. The hold on
// `sink` ends with the returned connections (or the view, if it goes first).
[[nodiscard]] std::vector<SignalConnection> take_over_file_drops(WebKitWebView* view, DragEventSink sink);

}  // namespace quillane::gtk
