#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <vector>

namespace quillane::gtk {

// What was right-clicked in the page, as far as the menu cares.
struct ReaderMenuTarget {
    bool selection = false;
    bool link = false;
    bool image = false;
};

enum class ReaderMenuItem { Copy, CopyLinkAddress, CopyImage, SelectAll, InspectElement };

// The web view's own menu offers only what a reader needs: copying what is
// selected, a link's address or an image, and selecting everything. Never a
// way to navigate or reload the page, which would lose its state. The
// inspector is there only when `with_inspector` (test builds).
std::vector<ReaderMenuItem> reader_menu_items(const ReaderMenuTarget& target, bool with_inspector);
std::string reader_menu_label(ReaderMenuItem item);

// Replaces WebKit's menu with the reader's; answers what it holds now.
std::vector<ReaderMenuItem> make_reader_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, bool with_inspector);

}  // namespace quillane::gtk
