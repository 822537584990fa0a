/*
 * Builds the reader's right-click menu. reader_menu_items picks the items from what the hit test
 * found, reader_menu_label and stock_action give each item its text and its WebKit action, and
 * make_reader_menu replaces WebKit's own items with them.
 */
#include "reader_menu.hpp"

namespace quillane::gtk {

std::vector<ReaderMenuItem> reader_menu_items(const ReaderMenuTarget& target, bool with_inspector) {
    std::vector<ReaderMenuItem> items;
    // Order is fixed: Copy, link, image, Select All, then Inspect. For example, right-clicking a
    // linked image with nothing selected gives CopyLinkAddress, CopyImage, SelectAll.
    if (target.selection) items.push_back(ReaderMenuItem::Copy);
    if (target.link) items.push_back(ReaderMenuItem::CopyLinkAddress);
    if (target.image) items.push_back(ReaderMenuItem::CopyImage);
    // Select All is always offered, even when nothing was hit.
    items.push_back(ReaderMenuItem::SelectAll);
    if (with_inspector) items.push_back(ReaderMenuItem::InspectElement);
    return items;
}

std::string reader_menu_label(ReaderMenuItem item) {
    switch (item) {
        case ReaderMenuItem::Copy:
            return "Copy";
        case ReaderMenuItem::CopyLinkAddress:
            return "Copy Link Address";
        case ReaderMenuItem::CopyImage:
            return "Copy Image";
        case ReaderMenuItem::SelectAll:
            return "Select All";
        case ReaderMenuItem::InspectElement:
            return "Inspect Element";
    }
    // An empty label results only for a value outside the enum.
    return {};
}

namespace {

WebKitContextMenuAction stock_action(ReaderMenuItem item) {
    switch (item) {
        case ReaderMenuItem::Copy:
            return WEBKIT_CONTEXT_MENU_ACTION_COPY;
        case ReaderMenuItem::CopyLinkAddress:
            return WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD;
        case ReaderMenuItem::CopyImage:
            return WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD;
        case ReaderMenuItem::SelectAll:
            return WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL;
        case ReaderMenuItem::InspectElement:
            return WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT;
    }
    // Only a value outside the enum gets no action.
    return WEBKIT_CONTEXT_MENU_ACTION_NO_ACTION;
}

}  // namespace

std::vector<ReaderMenuItem> make_reader_menu(WebKitContextMenu* menu, WebKitHitTestResult* hit, bool with_inspector) {
    // A null hit test reads as nothing hit, which leaves Select All, plus Inspect Element when
    // allowed.
    const ReaderMenuTarget target{
        .selection = hit && webkit_hit_test_result_context_is_selection(hit),
        .link = hit && webkit_hit_test_result_context_is_link(hit),
        .image = hit && webkit_hit_test_result_context_is_image(hit),
    };
    const auto items = reader_menu_items(target, with_inspector);
    // Every item WebKit offered is removed first, including those for navigation and reload.
    webkit_context_menu_remove_all(menu);
    for (const ReaderMenuItem item : items) {
        // The menu takes over the floating item.
        webkit_context_menu_append(menu, webkit_context_menu_item_new_from_stock_action_with_label(
                                             stock_action(item), reader_menu_label(item).c_str()));
    }
    return items;
}

}  // namespace quillane::gtk
