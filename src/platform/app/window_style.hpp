#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace quillane {

// The parts of a native window that window styling reads and changes, as
// plain data in the terms of the desktop the styling was first written for:
// a style mask, a title bar that may be transparent and hide its title, a
// shadow, opacity, a content view that may draw into a layer with rounded,
// clipping corners, and the three standard window buttons with their frames.
// A Window hands its current state to a change and then makes the real
// window look like the result (see Window::restyle).
struct NativeWindowStyle {
    // Style-mask bits.
    static constexpr std::uint64_t kTitled = 1;
    static constexpr std::uint64_t kClosable = 2;
    static constexpr std::uint64_t kMiniaturizable = 4;
    static constexpr std::uint64_t kResizable = 8;
    static constexpr std::uint64_t kFullSizeContentView = 1u << 15;

    static constexpr int kTitleVisible = 0;
    static constexpr int kTitleHidden = 1;

    // Standard buttons by number.
    enum Button : std::size_t { kClose = 0, kMiniaturize = 1, kZoom = 2 };

    // In the coordinates of the title bar: a band kTitlebarHeight high along
    // the top of the window's content, x from its left edge rightwards, y from
    // its bottom edge upwards, in pixels (CSS pixels of the page at zoom 1).
    struct Frame {
        double x = 0, y = 0, width = 0, height = 0;
        bool operator==(const Frame&) const = default;
    };
    struct Layer {
        double corner_radius = 0;
        bool masks_to_bounds = false;
        bool operator==(const Layer&) const = default;
    };

    std::uint64_t style_mask = 0;
    bool titlebar_appears_transparent = false;
    int title_visibility = kTitleVisible;
    bool has_shadow = false;
    bool opaque = true;
    bool content_wants_layer = false;
    // None where the window cannot draw its content through a layer (no
    // compositing): corner radius and clipping then have nowhere to go.
    std::optional<Layer> content_layer;
    // None for a button the window does not have. A window gets all three when
    // it becomes titled, at their resting places.
    std::array<std::optional<Frame>, 3> buttons;

    static constexpr double kTitlebarHeight = 28;
    static constexpr double kButtonSize = 14;
    static constexpr Frame resting_frame(Button button) {
        return {8 + 20.0 * static_cast<double>(button), (kTitlebarHeight - kButtonSize) / 2, kButtonSize, kButtonSize};
    }

    // Sets the mask as the window would: becoming titled adds the standard
    // buttons that are missing.
    void set_style_mask(std::uint64_t mask) {
        style_mask = mask;
        if (!(mask & kTitled)) return;
        for (std::size_t b = 0; b < buttons.size(); ++b)
            if (!buttons[b]) buttons[b] = resting_frame(static_cast<Button>(b));
    }

    bool operator==(const NativeWindowStyle&) const = default;
};

}  // namespace quillane
