/*
 * Runs the mac_rounded_corners commands through shell::dispatch_command on a FakeApp and compares
 * the window's NativeWindowStyle with one built by hand. frameless gives the starting window.
 * styled gives the full modern style: added title-bar bits, a hidden transparent title, a shadow,
 * no opacity, a content layer with the given radius, and three buttons at the given origins. The
 * cases trace the offset arithmetic, defaults, null, repeated calls, a window without a layer and
 * one without buttons.
 */
#include "shell/plugins/mac_rounded_corners.hpp"
#include "fake_app.hpp"
#include "shell/commands.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace quillane;
using quillane::testing::FakeApp;
using Style = NativeWindowStyle;

namespace {

using Call = std::pair<const char*, const char*>;  // command, JSON arguments

// Sends the calls in order through the shell's dispatcher; every one must
// succeed with null.
void run(FakeApp& app, const std::vector<Call>& calls) {
    // ASSERT stops at the first failing call, so later calls never run on a broken state.
    for (const auto& [command, args] : calls) {
        std::optional<Reply> reply;
        Responder respond([&](Reply r) { reply = std::move(r); });
        ASSERT_TRUE(shell::dispatch_command(app, app.main, command, Json::parse(args), respond)) << command;
        ASSERT_TRUE(reply && std::holds_alternative<Json>(*reply)) << command << " " << args;
        EXPECT_EQ(std::get<Json>(*reply), Json(nullptr)) << command;
    }
}

// The undecorated window as it is created: resizable, no title bar, so no
// buttons; compositing gives its content a layer.
Style frameless(bool with_layer = true) {
    Style s;
    // Expected styles start from frameless, so this bit must survive every command.
    s.style_mask = Style::kResizable | (1u << 12);  // a bit of the window's own that styling must keep
    // Without a layer the commands have no corners to round; styled mirrors this with_layer flag.
    if (with_layer) s.content_layer = Style::Layer{};
    return s;
}

Style styled(double radius, std::array<std::pair<double, double>, 3> origins, bool with_layer = true) {
    Style s = frameless(with_layer);
    s.style_mask |= 0x800F;
    s.titlebar_appears_transparent = true;
    s.title_visibility = Style::kTitleHidden;
    s.has_shadow = true;
    s.opaque = false;
    s.content_wants_layer = true;
    // The radius passes through unchanged and the flag stays true, even for 0 or a negative
    // radius.
    if (with_layer) s.content_layer = Style::Layer{radius, true};
    for (std::size_t b = 0; b < 3; ++b)
        s.buttons[b] = Style::Frame{origins[b].first, origins[b].second, Style::kButtonSize, Style::kButtonSize};
    return s;
}

TEST(WindowStyling, CommandsChangeTheWindowAsTheirArithmeticSays) {
    const char* page = R"({"windowLabel": "main", "cornerRadius": 12, "offsetX": -8, "offsetY": -4})";
    Style corners_only = frameless();
    corners_only.set_style_mask(corners_only.style_mask | 0x800F);
    corners_only.titlebar_appears_transparent = true;
    corners_only.content_wants_layer = true;
    // enable_rounded_corners also places the buttons at the default offsets: 20 + 20·b across, 0
    // down.
    for (std::size_t b = 0; b < 3; ++b) corners_only.buttons[b] = Style::Frame{20.0 + 20 * b, 0, 14, 14};

    struct Case {
        const char* name;
        Style start;
        std::vector<Call> calls;
        Style expected;
    };
    // Buttons go to x = 20 + offsetX + 20·b and y = -offsetY. Example: offsetX -8 and offsetY -4
    // give 12, 32, 52 at y 4; reposition with 5 and -10 gives 25, 45, 65 at y 10.
    const std::vector<Case> cases{
        {"the page's values",
         frameless(),
         {{"enable_modern_window_style", page}},
         styled(12, {{{12, 4}, {32, 4}, {52, 4}}})},
        {"defaults for an empty object",
         frameless(),
         {{"enable_modern_window_style", "{}"}},
         styled(12, {{{20, 0}, {40, 0}, {60, 0}}})},
        {"null like missing, integers as numbers, a positive y above the bar",
         frameless(),
         {{"enable_modern_window_style", R"({"cornerRadius": null, "offsetX": null, "offsetY": 3})"}},
         styled(12, {{{20, -3}, {40, -3}, {60, -3}}})},
        {"radius 0 keeps clipping on",
         frameless(),
         {{"enable_modern_window_style", R"({"cornerRadius": 0})"}},
         styled(0, {{{20, 0}, {40, 0}, {60, 0}}})},
        {"a negative radius passes unchanged",
         frameless(),
         {{"enable_modern_window_style", R"({"cornerRadius": -5.5, "offsetX": 1.25})"}},
         styled(-5.5, {{{21.25, 0}, {41.25, 0}, {61.25, 0}}})},
        {"twice the same is once",
         frameless(),
         {{"enable_modern_window_style", page}, {"enable_modern_window_style", page}},
         styled(12, {{{12, 4}, {32, 4}, {52, 4}}})},
        {"reposition moves only the buttons, from the latest offsets",
         frameless(),
         {{"enable_modern_window_style", page},
          {"reposition_traffic_lights", R"({"window": {"label": "main"}, "offsetX": 5, "offsetY": -10})"}},
         styled(12, {{{25, 10}, {45, 10}, {65, 10}}})},
        {"without a layer the corners are skipped and the buttons still move",
         frameless(false),
         {{"enable_modern_window_style", page}},
         styled(12, {{{12, 4}, {32, 4}, {52, 4}}}, false)},
        {"rounded corners leave title, shadow, opacity and the layer alone",
         frameless(),
         {{"enable_rounded_corners", "{}"}},
         corners_only},
        {"a window without buttons is left as it is", frameless(), {{"reposition_traffic_lights", page}}, frameless()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh app for each case keeps styles from carrying over between cases.
        FakeApp app;
        app.main.style = c.start;
        run(app, c.calls);
        EXPECT_EQ(app.main.style, c.expected);
    }
}

TEST(WindowStyling, AMissingButtonIsSkippedAndTheOthersMove) {
    Style window = styled(12, {{{0, 0}, {0, 0}, {0, 0}}});
    window.buttons[Style::kMiniaturize].reset();
    window.buttons[Style::kZoom]->width = 30;
    // Close goes to 20 - 8 = 12. Zoom goes to 20 + 40 - 8 = 52, its spacing taken from its index,
    // not from the missing button or its own width.
    shell::mac_rounded_corners::position_traffic_lights(window, -8, -4);
    EXPECT_EQ(window.buttons[Style::kClose], (Style::Frame{12, 4, 14, 14}));
    EXPECT_FALSE(window.buttons[Style::kMiniaturize]);
    EXPECT_EQ(window.buttons[Style::kZoom], (Style::Frame{52, 4, 30, 14})) << "each button keeps its own size";
}

TEST(WindowStyling, AWindowThatIsGoneAnswersThePlatformsTextAndWrongTypesChangeNothing) {
    FakeApp app;
    app.main.style = frameless();
    app.main.gone = true;
    // A gone window yields the platform's error text directly from the command function.
    EXPECT_EQ(shell::mac_rounded_corners::enable_modern_window_style(app, app.main, {}, {}, {}).error().message,
              "WebviewGone");
    app.main.gone = false;
    std::optional<Reply> reply;
    Responder respond([&](Reply r) { reply = std::move(r); });
    // cornerRadius is valid but offsetX is a string. The whole call fails, and the unchanged style
    // shows decoding happens before anything is applied.
    shell::dispatch_command(app, app.main, "enable_modern_window_style",
                            Json::parse(R"({"cornerRadius": 4, "offsetX": "8"})"), respond);
    ASSERT_TRUE(reply && std::holds_alternative<ErrorText>(*reply));
    EXPECT_EQ(app.main.style, frameless());
}

}  // namespace
