#pragma once

#include <string_view>

// The names the shell and the page both write. The page keeps the same list
// in web/src/wireNames.ts, each name there spelled as here without the `k`
// and in capitals with underscores (kDragEnter, DRAG_ENTER); a page test
// reads this file and holds the two lists equal, so a name added or changed
// on one side only fails the build's tests.
namespace quillane::wire {

// The script message handler the page posts its calls to.
inline constexpr std::string_view kMessageHandler = "quillane";
// The global under which the page's bridge client stands: the shell's
// injected scripts call through it, and event deliveries reach it.
inline constexpr std::string_view kPageClient = "__QUILLANE_BRIDGE__";
// Where the page fetches a one-time channel's bytes, followed by its token.
inline constexpr std::string_view kChannelPath = "/__quillane/channel/";
// An element carrying this attribute (not "false") moves the window when pressed.
inline constexpr std::string_view kMoveWindowAttribute = "data-quillane-move-window";

// Events the shell emits to the page.
// {width, height} in pixels, whenever the window's size changes.
inline constexpr std::string_view kWindowResized = "quillane://window-resized";
// Files dragged over the window: {position}, {position}, {paths, position}, null.
inline constexpr std::string_view kDragEnter = "quillane://drag-enter";
inline constexpr std::string_view kDragOver = "quillane://drag-over";
inline constexpr std::string_view kDragDrop = "quillane://drag-drop";
inline constexpr std::string_view kDragLeave = "quillane://drag-leave";

}  // namespace quillane::wire
