#pragma once

#include "platform/app/app.hpp"
#include "platform/app/window_style.hpp"

#include <optional>

// Gives the frameless main window the look the page asks for: content under a
// transparent title bar without its title, a shadow, rounded clipping corners,
// and the three window buttons where the page wants them. Keeps no state and
// writes no diagnostics; every call re-applies its settings to the window as
// it is.
namespace quillane::shell::mac_rounded_corners {

inline constexpr double kDefaultCornerRadius = 12;
inline constexpr double kDefaultOffset = 0;
// Added to the window's style mask, never cleared: titled, closable,
// miniaturizable, resizable, full-size content view.
inline constexpr std::uint64_t kAddedStyleMask = NativeWindowStyle::kTitled | NativeWindowStyle::kClosable |
                                                 NativeWindowStyle::kMiniaturizable | NativeWindowStyle::kResizable |
                                                 NativeWindowStyle::kFullSizeContentView;
static_assert(kAddedStyleMask == 0x800F);

// The changes themselves, on the window's native style.
//
// Moves the buttons the window has to x + 20, x + 40 and x + 60, all at -y,
// keeping their sizes. Positions are absolute, so repeating a call changes
// nothing.
void position_traffic_lights(NativeWindowStyle& window, double offset_x, double offset_y);
void apply_modern_window_style(NativeWindowStyle& window, double corner_radius, double offset_x, double offset_y);
// As above without title, shadow, opacity or corner changes.
void apply_rounded_corners(NativeWindowStyle& window, double offset_x, double offset_y);

// The page's commands: missing numbers take their defaults, and the change
// runs on the calling window. An error is the platform's text, unchanged.
Result<void> enable_modern_window_style(RunningApp& app, Window& caller, std::optional<double> corner_radius,
                                        std::optional<double> offset_x, std::optional<double> offset_y);
Result<void> enable_rounded_corners(RunningApp& app, Window& caller, std::optional<double> offset_x,
                                    std::optional<double> offset_y);
Result<void> reposition_traffic_lights(RunningApp& app, Window& caller, std::optional<double> offset_x,
                                       std::optional<double> offset_y);

}  // namespace quillane::shell::mac_rounded_corners
