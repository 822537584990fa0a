/*
 * Drives a real GTK window under a tiny test window manager to check WindowStyler's title-bar
 * buttons. The buttons must sit where the style's frames say, stay there through resizes,
 * maximize, minimize and close the window, and disappear when their frames are cleared. Each test
 * starts from a frameless 1200×600 window whose overlay holds a drawing area, styled and shown
 * before the test body runs. Placement and window state arrive asynchronously, so settle
 * alternates pumping the window manager and GTK until a condition holds or time runs out.
 */
#include "platform/gtk/window_styler.hpp"
#include "support/window_manager.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

using namespace quillane;
using quillane::gtk::WindowStyler;
using Style = NativeWindowStyle;

namespace {

// A frameless window as the program makes it: an overlay holding the content,
// here a plain drawing area in place of the web view.
class StyledWindow : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "needs an X display";
        // A critical from GLib means a call on a dead or wrong object: fail loudly.
        g_log_set_always_fatal(GLogLevelFlags(G_LOG_LEVEL_CRITICAL | G_LOG_FATAL_MASK));
        ASSERT_TRUE(wm.running());
        window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        // The weak pointer sets window to null once GTK destroys it; the close test and TearDown
        // depend on that.
        g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(&window));
        gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
        gtk_window_set_default_size(GTK_WINDOW(window), 1200, 600);
        overlay = gtk_overlay_new();
        gtk_container_add(GTK_CONTAINER(overlay), gtk_drawing_area_new());
        gtk_container_add(GTK_CONTAINER(window), overlay);
        styler.emplace(GTK_WINDOW(window), GTK_OVERLAY(overlay), WindowStyler::acting_on(GTK_WINDOW(window)));
        style = styler->initial_style(Style::kResizable);
        styler->apply(style);
        gtk_widget_show_all(window);
        // Waits for mapping so the widgets have allocations before any test reads them.
        settle([&] { return gtk_widget_get_mapped(window); });
    }
    void TearDown() override {
        // The styler goes before the window it was built on.
        styler.reset();
        if (window) gtk_widget_destroy(window);
        // A short drain lets the destroy reach both the window manager and GTK before the next
        // test.
        settle([] { return false; }, std::chrono::milliseconds(50));
    }

    // Runs both sides of the display until `done` or the patience runs out.
    bool settle(const std::function<bool()>& done, std::chrono::milliseconds patience = std::chrono::seconds(5)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (std::chrono::steady_clock::now() < until) {
            wm.pump();
            while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // A final check after the deadline, since the last pass may have slept after a late
        // change.
        return done();
    }

    // The button's place in the overlay, as GTK allocated it.
    GdkRectangle placed(Style::Button which) {
        GtkWidget* button = styler->button(which);
        // An absent button yields a rectangle that no expected row can match.
        if (!button) return {-1, -1, -1, -1};
        int x = 0, y = 0;
        gtk_widget_translate_coordinates(button, overlay, 0, 0, &x, &y);
        return {x, y, gtk_widget_get_allocated_width(button), gtk_widget_get_allocated_height(button)};
    }

    bool placed_at(const std::array<GdkRectangle, 3>& expected) {
        return settle([&] {
            for (std::size_t b = 0; b < 3; ++b) {
                // Relies on the button indices 0 to 2 following the same order as row_at.
                const GdkRectangle got = placed(static_cast<Style::Button>(b));
                if (got.x != expected[b].x || got.y != expected[b].y || got.width != expected[b].width ||
                    got.height != expected[b].height)
                    return false;
            }
            return true;
        });
    }

    GdkWindowState state() { return gdk_window_get_state(gtk_widget_get_window(window)); }

    quillane::testing::TinyWindowManager wm;
    GtkWidget* window = nullptr;
    GtkWidget* overlay = nullptr;
    std::optional<WindowStyler> styler;
    Style style;
};

// Title-bar frames have y upwards from the bottom of a 28-pixel band; the
// overlay's y runs downwards from the top.
std::array<GdkRectangle, 3> row_at(int x, int top) {
    // Buttons are 14 pixels square and 20 apart. Example: a frame y of 4 puts the top at 28 - 4 -
    // 14 = 10 in the overlay, so frames_at(12, 4) matches row_at(12, 10), and y = -3 gives 28 + 3
    // - 14 = 17.
    return {{{x, top, 14, 14}, {x + 20, top, 14, 14}, {x + 40, top, 14, 14}}};
}

TEST_F(StyledWindow, ButtonsSitAtTheirFramesThroughResizesAndMoves) {
    // The initial style is only resizable, so no buttons exist yet.
    EXPECT_EQ(styler->button(Style::kClose), nullptr) << "a window without a title bar has no buttons";

    struct Step {
        const char* what;
        std::function<void(Style&)> change;
        std::array<GdkRectangle, 3> expected;
    };
    const auto frames_at = [](double x, double y) {
        return [x, y](Style& s) {
            for (std::size_t b = 0; b < 3; ++b) s.buttons[b] = Style::Frame{x + 20.0 * b, y, 14, 14};
        };
    };
    const std::vector<Step> steps{
        {"titled: buttons at their resting places", [](Style& s) { s.set_style_mask(s.style_mask | 0x800F); },
         row_at(8, 7)},
        {"the page's offsets", frames_at(12, 4), row_at(12, 10)},
        {"a resize leaves them", [&](Style&) { gtk_window_resize(GTK_WINDOW(window), 700, 400); }, row_at(12, 10)},
        {"a negative y lowers them", frames_at(20, -3), row_at(20, 17)},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change(style);
        styler->apply(style);
        EXPECT_TRUE(placed_at(step.expected));
    }
    int width = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, nullptr);
    // Confirms the resize took effect, so the unchanged rows really came through a resize.
    EXPECT_EQ(width, 700);
}

TEST_F(StyledWindow, ButtonsMaximizeRestoreMinimizeAndClose) {
    style.set_style_mask(style.style_mask | 0x800F);
    styler->apply(style);
    ASSERT_TRUE(styler->button(Style::kZoom));

    // The zoom button toggles: the first click maximizes and the second restores.
    gtk_button_clicked(GTK_BUTTON(styler->button(Style::kZoom)));
    EXPECT_TRUE(settle([&] { return gtk_window_is_maximized(GTK_WINDOW(window)); })) << "maximize";
    gtk_button_clicked(GTK_BUTTON(styler->button(Style::kZoom)));
    EXPECT_TRUE(settle([&] { return !gtk_window_is_maximized(GTK_WINDOW(window)); })) << "restore";
    gtk_button_clicked(GTK_BUTTON(styler->button(Style::kMiniaturize)));
    EXPECT_TRUE(settle([&] { return (state() & GDK_WINDOW_STATE_ICONIFIED) != 0; })) << "minimize";
    gtk_button_clicked(GTK_BUTTON(styler->button(Style::kClose)));
    // Closing destroys the window, which the weak pointer reports as null.
    EXPECT_TRUE(settle([&] { return window == nullptr; })) << "close";
    // The styler is dropped here; TearDown then skips destroying a window that is already gone.
    styler.reset();
}

TEST_F(StyledWindow, ButtonsAreTakenAwayWithTheirFrames) {
    style.set_style_mask(style.style_mask | 0x800F);
    styler->apply(style);
    style.buttons[Style::kMiniaturize].reset();
    // Reapplying with one frame cleared removes only that button.
    styler->apply(style);
    EXPECT_EQ(styler->button(Style::kMiniaturize), nullptr);
    EXPECT_NE(styler->button(Style::kClose), nullptr);
    EXPECT_NE(styler->button(Style::kZoom), nullptr);
}

}  // namespace
