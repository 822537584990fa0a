#pragma once

#include "answer_channels.hpp"
#include "gobject.hpp"
#include "platform/app/app.hpp"
#include "platform/app/bridge.hpp"
#include "platform/app/context.hpp"
#include "window_styler.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace quillane::gtk {

struct WebWindowOptions {
    WindowConfig config;
    std::string start_url;
    std::span<const std::uint8_t> icon_rgba;  // 32x32, may be empty
    std::vector<std::string> page_scripts;
    bool automation = false;
};

// One top-level window holding one web view. Owned by the application; the
// GTK window may be closed by the user first, after which `alive()` is false
// and every operation fails.
class WebWindow final : public Window {
public:
    struct Callbacks {
        // A bridge message from the page; must answer through `respond`.
        std::function<void(WebWindow&, const MessageOrigin&, std::string_view, Responder)> on_message;
        // The page (re)started loading: its listeners are gone.
        std::function<void(WebWindow&)> on_page_load;
        std::function<bool(std::string_view url)> is_allowed_navigation;
        // Keeps raw answer bytes for the page to fetch once; returns the
        // channel's token.
        std::function<std::string(Bytes)> stash_bytes;
        // Files dragged over the web view, reported to its page as drag
        // events instead of reaching WebKit (see file_drop.hpp).
        std::function<void(const std::string& webview_label, std::string_view event, const Json& payload)> on_file_drag;
        // The window's size changed, to this many pixels.
        std::function<void(WebWindow&, int width, int height)> on_resized;
    };

    WebWindow(GtkApplication* app, WebKitWebContext* context, WebWindowOptions options, Callbacks callbacks);
    ~WebWindow() override;
    WebWindow(const WebWindow&) = delete;
    WebWindow& operator=(const WebWindow&) = delete;

    bool alive() const { return m_window != nullptr; }
    GtkWindow* gtk_window() const { return m_window ? GTK_WINDOW(m_window) : nullptr; }
    WebKitWebView* web_view() const { return m_view; }
    void present();
    // Shows `menu` as the window's menu bar, above the page.
    void show_menu_bar(GMenuModel* menu);

    // Window
    const std::string& label() const override { return m_label; }
    Result<void> eval_script(std::string script) override;
    Result<void> set_title(const std::string& title) override;
    bool is_fullscreen() const override;
    bool is_maximized() const override;
    Result<void> start_dragging() override;
    Result<void> toggle_maximize() override;
    Result<void> print() override;
    void prepare_print(PrintJob job) override { m_print_job = std::move(job); }
    Rect webview_rect() const override;
    Result<void> toggle_devtools() override;
    Result<void> restyle(const std::function<void(NativeWindowStyle&)>& change) override;
    const WindowStyler* styler() const { return m_styler.get(); }

private:
    void build_web_view(WebKitWebContext* context, const WebWindowOptions& options);
    void on_destroyed();
    // The web view's background: clear where the window shows through it,
    // else the theme's window colour.
    void paint_view_background();

    struct Press {
        guint button = 0;
        gint x_root = 0;
        gint y_root = 0;
        guint32 time = 0;
        bool valid = false;
    };

    std::string m_label;
    Callbacks m_callbacks;
    GtkWidget* m_window = nullptr;  // owned by GTK's toplevel list
    GtkWidget* m_box = nullptr;     // menu bar above the web view
    GtkWidget* m_menu_bar = nullptr;
    GtkWidget* m_overlay = nullptr;  // the web view, with the window buttons over it
    WebKitWebView* m_view = nullptr;
    Press m_last_press;
    PrintJob m_print_job;
    bool m_clear_view = false;
    bool m_automation = false;
    GdkWindowState m_state = GdkWindowState(0);
    std::unique_ptr<WindowStyler> m_styler;
    NativeWindowStyle m_style;
    int m_width = 0, m_height = 0;
    // Every handler on the window, the web view and its content manager:
    // disconnected before the members they use go.
    std::vector<SignalConnection> m_signals;
    LifeGuard<WebWindow> m_guard{this};
};

}  // namespace quillane::gtk
