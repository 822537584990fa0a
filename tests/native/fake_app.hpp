/*
 * Test doubles for the shell's window and running app. Each override records what it was asked
 * into a public field that a test can read, and a few fields make calls fail. FakeApp owns one
 * FakeWindow as its only window, so window lookups, emits and menu changes all land on fields of
 * the same object.
 */
#pragma once

#include "platform/app/app.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quillane::testing {

// A window that records what the shell asks of it.
class FakeWindow final : public Window {
public:
    explicit FakeWindow(std::string label = "main") : m_label(std::move(label)) {}
    const std::string& label() const override { return m_label; }
    Result<void> eval_script(std::string script) override {
        // Setting gone makes this call and restyle fail with WebviewGone; every other window call
        // still succeeds.
        if (gone) return fail("WebviewGone");
        scripts.push_back(std::move(script));
        return {};
    }
    Result<void> set_title(const std::string& t) override {
        title = t;
        return {};
    }
    bool is_fullscreen() const override { return false; }
    bool is_maximized() const override { return false; }
    Result<void> start_dragging() override { return {}; }
    Result<void> toggle_maximize() override { return {}; }
    Result<void> print() override { return {}; }
    void prepare_print(PrintJob job) override { print_job = std::move(job); }
    // A fixed 1200 by 600 area at the origin, so geometry derived from it is predictable.
    Rect webview_rect() const override { return {0, 0, 1200, 600}; }
    Result<void> toggle_devtools() override { return {}; }
    Result<void> restyle(const std::function<void(NativeWindowStyle&)>& change) override {
        if (gone) return fail("WebviewGone");
        change(style);
        return {};
    }

    std::vector<std::string> scripts;
    std::optional<PrintJob> print_job;
    std::string title;
    NativeWindowStyle style;
    bool gone = false;

private:
    std::string m_label;
};

// The running application, recording emits and the installed menu bar.
class FakeApp final : public RunningApp {
public:
    SharedValues& shared_values() override { return registry; }
    Result<void> emit(std::string_view event, const Json& payload) override {
        // While emit_error holds a message, every emit and emit_to fails with it and nothing is
        // recorded.
        if (emit_error) return fail(*emit_error);
        emitted.push_back({std::string(event), payload});
        return {};
    }
    // The target label is ignored, so emits to any window are recorded as if they were broadcast.
    Result<void> emit_to(std::string_view, std::string_view event, const Json& payload) override {
        return emit(event, payload);
    }
    // Only the main window's label finds a window; any other label gives null.
    Window* window(std::string_view label) override { return label == main.label() ? &main : nullptr; }
    std::vector<Window*> windows() override { return {&main}; }
    Result<void> set_menu_bar(menu::MenuBar bar) override {
        menu_bar = std::move(bar);
        return {};
    }
    void on_menu_choice(std::function<void(RunningApp&, const std::string&)> handler) override {
        menu_handlers.push_back(std::move(handler));
    }

    struct Emitted {
        std::string event;
        Json payload;
    };
    SharedValues registry;
    std::vector<Emitted> emitted;
    std::optional<std::string> emit_error;
    menu::MenuBar menu_bar;
    // Handlers are kept in order of registration; the fake never calls them itself.
    std::vector<std::function<void(RunningApp&, const std::string&)>> menu_handlers;
    FakeWindow main;
};

}  // namespace quillane::testing
