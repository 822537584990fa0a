#include "mac_rounded_corners.hpp"

namespace quillane::shell::mac_rounded_corners {

namespace {

void make_content_layer_backed(NativeWindowStyle& window) {
    window.set_style_mask(window.style_mask | kAddedStyleMask);
    window.titlebar_appears_transparent = true;
}

}  // namespace

void position_traffic_lights(NativeWindowStyle& window, double offset_x, double offset_y) {
    auto& close = window.buttons[NativeWindowStyle::kClose];
    auto& miniaturize = window.buttons[NativeWindowStyle::kMiniaturize];
    auto& zoom = window.buttons[NativeWindowStyle::kZoom];
    const double base = offset_x + 20;
    const double y = 0 - offset_y;
    if (close) close = NativeWindowStyle::Frame{base, y, close->width, close->height};
    if (miniaturize) miniaturize = NativeWindowStyle::Frame{base + 20, y, miniaturize->width, miniaturize->height};
    if (zoom) zoom = NativeWindowStyle::Frame{base + 40, y, zoom->width, zoom->height};
}

void apply_modern_window_style(NativeWindowStyle& window, double corner_radius, double offset_x, double offset_y) {
    make_content_layer_backed(window);
    window.title_visibility = NativeWindowStyle::kTitleHidden;
    window.has_shadow = true;
    window.opaque = false;
    window.content_wants_layer = true;
    if (window.content_layer) {
        window.content_layer->corner_radius = corner_radius;
        window.content_layer->masks_to_bounds = true;
    }
    position_traffic_lights(window, offset_x, offset_y);
}

void apply_rounded_corners(NativeWindowStyle& window, double offset_x, double offset_y) {
    make_content_layer_backed(window);
    window.content_wants_layer = true;
    position_traffic_lights(window, offset_x, offset_y);
}

Result<void> enable_modern_window_style(RunningApp&, Window& caller, std::optional<double> corner_radius,
                                        std::optional<double> offset_x, std::optional<double> offset_y) {
    const double r = corner_radius.value_or(kDefaultCornerRadius);
    const double x = offset_x.value_or(kDefaultOffset);
    const double y = offset_y.value_or(kDefaultOffset);
    return caller.restyle([r, x, y](NativeWindowStyle& window) { apply_modern_window_style(window, r, x, y); });
}

Result<void> enable_rounded_corners(RunningApp&, Window& caller, std::optional<double> offset_x,
                                    std::optional<double> offset_y) {
    const double x = offset_x.value_or(kDefaultOffset);
    const double y = offset_y.value_or(kDefaultOffset);
    return caller.restyle([x, y](NativeWindowStyle& window) { apply_rounded_corners(window, x, y); });
}

Result<void> reposition_traffic_lights(RunningApp&, Window& caller, std::optional<double> offset_x,
                                       std::optional<double> offset_y) {
    const double x = offset_x.value_or(kDefaultOffset);
    const double y = offset_y.value_or(kDefaultOffset);
    return caller.restyle([x, y](NativeWindowStyle& window) { position_traffic_lights(window, x, y); });
}

}  // namespace quillane::shell::mac_rounded_corners
