#include "platform/gtk/reader_menu.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace quillane::gtk {
namespace {

using enum ReaderMenuItem;

// What a right click offers, for each kind of target, in a release build and
// in a test build: never anything that navigates, and the inspector only
// where the build is driven by tests.
TEST(ReaderMenu, OffersOnlyCopyingAndSelectingTheInspectorOnlyInTestBuilds) {
    struct Case {
        ReaderMenuTarget target;
        std::vector<ReaderMenuItem> release;
    };
    const Case cases[] = {
        {{}, {SelectAll}},
        {{.selection = true}, {Copy, SelectAll}},
        {{.link = true}, {CopyLinkAddress, SelectAll}},
        {{.image = true}, {CopyImage, SelectAll}},
        {{.selection = true, .link = true, .image = true}, {Copy, CopyLinkAddress, CopyImage, SelectAll}},
    };
    for (const Case& c : cases) {
        const auto where = testing::Message() << "selection " << c.target.selection << ", link " << c.target.link
                                              << ", image " << c.target.image;
        EXPECT_EQ(reader_menu_items(c.target, false), c.release) << where;
        auto test_build = c.release;
        test_build.push_back(InspectElement);
        EXPECT_EQ(reader_menu_items(c.target, true), test_build) << where;
    }
}

}  // namespace
}  // namespace quillane::gtk
