/*
 * Builds one GTK top-level window around a WebKit web view and carries bridge messages between its
 * page and the application. The constructor builds the widget tree (window, optional resize edges,
 * a vertical box, and an overlay holding the view). It hands the window buttons and shadow to a
 * WindowStyler and loads the start URL last. build_web_view wires page scripts, the reply-carrying
 * message handler, navigation policy, file drops, the context menu and press tracking. When GTK
 * destroys the window, on_destroyed nulls the widget pointers so later calls fail instead of
 * touching freed widgets, and deferred callbacks hold a LifeGuard watch so they do nothing once
 * this object is gone.
 */
#include "web_window.hpp"

#include "file_drop.hpp"
#include "gobject.hpp"
#include "graphics.hpp"
#include "platform/app/wire_names.hpp"
#include "print_dialog.hpp"
#include "reader_menu.hpp"
#include "resize_edges.hpp"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <utility>

namespace quillane::gtk {

namespace {

// Answers one page message. Keeps the reply and the script context alive until
// the answer is given, which may be long after the signal handler returned.
struct PendingReply {
    // Copies of a Responder share one PendingReply through a shared_ptr, so the reply and its
    // context stay referenced until the last copy goes.
    Handle<WebKitScriptMessageReply, webkit_script_message_reply_unref> reply;
    GRef<JSCContext> context;
    PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
        : reply(webkit_script_message_reply_ref(r)), context(GRef<JSCContext>::retain(c)) {}
};

// Raw bytes do not survive the trip through a reply value, so they wait in a
// one-time channel that the page fetches from its own origin.
std::string reply_text(Reply reply, const std::function<std::string(Bytes)>& stash_bytes) {
    // A start-of-file reply, a byte reply (stashed, only its channel token is sent), and an error
    // each get their own envelope; any other alternative is read as Json.
    if (auto* start = std::get_if<StartOfFile>(&reply))
        return Bridge::start_envelope(start->start, start->size, start->stamp);
    if (auto* bytes = std::get_if<Bytes>(&reply)) return Bridge::channel_envelope(stash_bytes(std::move(*bytes)));
    if (auto* error = std::get_if<ErrorText>(&reply)) return Bridge::error_envelope(error->text);
    return Bridge::envelope(std::get<Json>(reply));
}

}  // namespace

// The window is configured fully before it is shown and before the first load, so no handler
// misses an early signal.
WebWindow::WebWindow(GtkApplication* app, WebKitWebContext* context, WebWindowOptions options, Callbacks callbacks)
    : m_label(options.config.label), m_callbacks(std::move(callbacks)), m_automation(options.automation) {
    const auto& config = options.config;
    m_window = gtk_application_window_new(app);
    GtkWindow* window = GTK_WINDOW(m_window);
    gtk_window_set_title(window, config.title.c_str());
    gtk_window_set_default_size(window, static_cast<gint>(config.width), static_cast<gint>(config.height));
    gtk_window_set_decorated(window, config.decorations);
    gtk_window_set_resizable(window, config.resizable);
    gtk_window_set_deletable(window, config.closable);
    gtk_window_set_keep_above(window, config.always_on_top);
    gtk_window_set_skip_taskbar_hint(window, config.skip_taskbar);
    if (config.center) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    // The menu bar is packed by hand so that it shows whatever the desktop's
    // settings say about application menus.
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(m_window), FALSE);
    // The icon is used only when it holds exactly 32×32 RGBA pixels (4096 bytes, rows of 32 × 4 =
    // 128 bytes, with alpha); any other size keeps the default icon.
    if (options.icon_rgba.size() == 32 * 32 * 4) {
        const auto icon = GRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(options.icon_rgba.data(), GDK_COLORSPACE_RGB,
                                                                          TRUE, 8, 32, 32, 32 * 4, nullptr, nullptr));
        gtk_window_set_icon(window, icon.get());
    }

    // After destroy, every widget pointer is null, which is what alive() and the "gone" failures
    // test.
    m_signals.push_back(connect<void(GtkWidget*)>(m_window, "destroy", [this](GtkWidget*) { on_destroyed(); }));
    m_signals.push_back(connect<gboolean(GtkWidget*, GdkEventWindowState*)>(
        m_window, "window-state-event", [this](GtkWidget*, GdkEventWindowState* e) -> gboolean {
            // Kept for is_fullscreen; returning FALSE lets the styler's own window-state handler
            // run as well.
            m_state = e->new_window_state;
            return FALSE;
        }));

    // The view must exist before it is put into the overlay below.
    build_web_view(context, options);
    m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    m_overlay = gtk_overlay_new();
    gtk_container_add(GTK_CONTAINER(m_overlay), GTK_WIDGET(m_view));
    // The minimum size is asked of the overlay, so it bounds the page area rather than the whole
    // window with its menu bar.
    if (config.min_width > 0 || config.min_height > 0)
        gtk_widget_set_size_request(m_overlay, static_cast<gint>(config.min_width),
                                    static_cast<gint>(config.min_height));
    // Packed at the end so that a menu bar packed at the start later lands above the page.
    gtk_box_pack_end(GTK_BOX(m_box), m_overlay, TRUE, TRUE, 0);
    // Without the desktop's frame, the window's own edges resize it.
    const bool own_edges = !config.decorations && config.resizable;
    // Only an undecorated, resizable window gets the edge handles around the box.
    gtk_container_add(GTK_CONTAINER(m_window), own_edges ? add_resize_edges(window, m_box) : m_box);
    auto actions = WindowStyler::acting_on(window);
    // The action holds a guard watch, not this, because the styler may call it when the WebWindow
    // itself is already gone.
    actions.clear_content_background = [w = m_guard.watch()](bool clear) {
        auto* self = w.get();
        if (!self) return;
        self->m_clear_view = clear;
        self->paint_view_background();
    };
    // The page leaves its rounded corners (and the title bar's slight
    // translucency) to what lies behind it: where the window is opaque that is
    // the web view's own background, which follows the theme, light or dark.
    paint_view_background();
    // A theme change can change theme_bg_color, so the background is painted again.
    m_signals.push_back(connect<void(GtkWidget*)>(m_window, "style-updated", [w = m_guard.watch()](GtkWidget*) {
        if (auto* self = w.get()) self->paint_view_background();
    }));
    m_styler = std::make_unique<WindowStyler>(window, GTK_OVERLAY(m_overlay), std::move(actions));
    // For example, decorations and closable alone, without minimizable or resizable, give kTitled
    // | kClosable.
    m_style = m_styler->initial_style((config.decorations ? NativeWindowStyle::kTitled : 0) |
                                      (config.closable ? NativeWindowStyle::kClosable : 0) |
                                      (config.minimizable ? NativeWindowStyle::kMiniaturizable : 0) |
                                      (config.resizable ? NativeWindowStyle::kResizable : 0));
    // The first apply always places the buttons, whatever the style says.
    m_styler->apply(m_style);
    // Moves arrive here too; only a new size is news to the page.
    m_signals.push_back(connect<gboolean(GtkWidget*, GdkEventConfigure*)>(
        m_window, "configure-event", [this](GtkWidget*, GdkEventConfigure* e) -> gboolean {
            // m_width and m_height start at 0, so the first configure with a real size is always
            // reported.
            if (e->width == m_width && e->height == m_height) return FALSE;
            m_width = e->width;
            m_height = e->height;
            if (m_callbacks.on_resized) m_callbacks.on_resized(*this, m_width, m_height);
            return FALSE;
        }));
    // Asked before showing, so the window maps already maximized or full screen.
    if (config.maximized) gtk_window_maximize(window);
    if (config.fullscreen) gtk_window_fullscreen(window);
    if (config.visible) {
        gtk_widget_show_all(m_window);
        if (config.focus) gtk_window_present(window);
    }
    // The load comes last, after the policy, message and load handlers are connected.
    webkit_web_view_load_uri(m_view, options.start_url.c_str());
}

// Destroying the widget emits destroy, which runs on_destroyed; if GTK already destroyed it,
// m_window is null and nothing is done twice.
WebWindow::~WebWindow() {
    if (m_window) gtk_widget_destroy(m_window);
}

void WebWindow::build_web_view(WebKitWebContext* context, const WebWindowOptions& options) {
    // The local reference is dropped at return; the view keeps the manager through its construct
    // property.
    const auto content_ref = GRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
    WebKitUserContentManager* content = content_ref.get();
    // Each script goes into the top frame only, at document start, before any of the page's own
    // scripts run.
    for (const auto& source : options.page_scripts) {
        const Handle<WebKitUserScript, webkit_user_script_unref> script(
            webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr));
        webkit_user_content_manager_add_script(content, script.get());
    }
    const std::string handler(wire::kMessageHandler);
    // A null world name registers the handler in the page's default script world.
    webkit_user_content_manager_register_script_message_handler_with_reply(content, handler.c_str(), nullptr);
    m_signals.push_back(connect<gboolean(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*)>(
        content, ("script-message-with-reply-received::" + handler).c_str(),
        [this](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply) -> gboolean {
            // The Responder may be called long after this handler returns, so it owns its reply
            // through the shared PendingReply.
            auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
            // stash_bytes is copied into the responder so that answering never goes through this.
            Responder respond([pending, stash = m_callbacks.stash_bytes](Reply answer) {
                const std::string text = reply_text(std::move(answer), stash);
                const auto v = GRef<JSCValue>::adopt(jsc_value_new_string(pending->context.get(), text.c_str()));
                webkit_script_message_reply_return_value(pending->reply.get(), v.get());
            });
            // Anything but a string, or a message after the view is gone, is refused at once; TRUE
            // tells WebKit the reply is handled.
            if (!m_view || !jsc_value_is_string(value)) {
                respond.reject("invalid bridge message");
                return TRUE;
            }
            // Read in place: a message is parsed once and never kept.
            const OwnedChars text(jsc_value_to_string(value));
            const gchar* uri = webkit_web_view_get_uri(m_view);
            // The origin is the view's current URI, or empty when it has none.
            const MessageOrigin origin{uri ? uri : "", true};
            // A null conversion reaches the callback as an empty message.
            m_callbacks.on_message(*this, origin, text.get() ? text.get() : "", std::move(respond));
            return TRUE;
        }));

    const auto settings_ref = GRef<WebKitSettings>::adopt(webkit_settings_new());
    WebKitSettings* settings = settings_ref.get();
    // The inspector and console echo are on only in automation runs.
    webkit_settings_set_enable_developer_extras(settings, options.automation);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
    webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, options.automation);
    // When GL renders in software, WebKit is told never to use hardware acceleration.
    if (gl_renders_in_software(graphics_host()))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

    // The context, content manager and automation flag are construct-time properties, so the view
    // is built with g_object_new rather than a plain constructor.
    m_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                          "settings", settings, "is-controlled-by-automation",
                                          options.automation ? TRUE : FALSE, nullptr));

    // Only the app's own pages load here; other windows are never opened.
    m_signals.push_back(connect<gboolean(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType)>(
        m_view, "decide-policy",
        [this](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type) -> gboolean {
            switch (type) {
                case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
                    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                    const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                    // A navigation goes ahead only when its URI is known and the callback approves
                    // it; everything else is ignored.
                    if (uri && m_callbacks.is_allowed_navigation(uri)) webkit_policy_decision_use(decision);
                    else webkit_policy_decision_ignore(decision);
                    return TRUE;
                }
                // New-window requests are dropped; other decision types return FALSE and get
                // WebKit's default handling.
                case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
                    webkit_policy_decision_ignore(decision);
                    return TRUE;
                default:
                    return FALSE;
            }
        }));
    // The drop connections go into m_signals so they are disconnected together with the window's
    // own.
    if (options.config.drag_drop_enabled && m_callbacks.on_file_drag) {
        for (auto& dropping : take_over_file_drops(
                 m_view, [label = m_label, report = m_callbacks.on_file_drag](
                             std::string_view event, const Json&payload) { report(label, event, payload); }))
            m_signals.push_back(std::move(dropping));
    }
    m_signals.push_back(connect<gboolean(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*)>(
        m_view, "context-menu",
        [automation = options.automation](WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                          WebKitHitTestResult* hit) -> gboolean {
            // Returning TRUE when the menu has no items keeps WebKit from showing an empty menu.
            const auto items = make_reader_menu(menu, hit, automation);
            // Test builds say what the menu offers, for tests that cannot read it off the screen.
            if (automation) {
                std::string line = "context menu:";
                for (const auto item : items) line += " [" + reader_menu_label(item) + "]";
                std::printf("%s\n", line.c_str());
                std::fflush(stdout);
            }
            return items.empty() ? TRUE : FALSE;
        }));
    // Returning null refuses every new web view the page asks for.
    m_signals.push_back(connect<GtkWidget*(WebKitWebView*, WebKitNavigationAction*)>(
        m_view, "create", [](WebKitWebView*, WebKitNavigationAction*) -> GtkWidget* { return nullptr; }));
    m_signals.push_back(connect<void(WebKitWebView*, WebKitLoadEvent)>(
        m_view, "load-changed", [this](WebKitWebView*, WebKitLoadEvent e) {
            // Only the start of a load is reported; the page's listeners are gone from that point
            // on.
            if (e == WEBKIT_LOAD_STARTED && m_callbacks.on_page_load) m_callbacks.on_page_load(*this);
        }));
    // Remember the press that may start a window drag from the page.
    m_signals.push_back(connect<gboolean(GtkWidget*, GdkEventButton*)>(
        GTK_WIDGET(m_view), "button-press-event", [this](GtkWidget*, GdkEventButton* e) -> gboolean {
            // Root coordinates and the event time are what gtk_window_begin_move_drag needs; FALSE
            // still lets WebKit handle the press.
            m_last_press = {e->button, static_cast<gint>(e->x_root), static_cast<gint>(e->y_root), e->time, true};
            return FALSE;
        }));
    m_signals.push_back(connect<gboolean(GtkWidget*, GdkEventButton*)>(GTK_WIDGET(m_view), "button-release-event",
                                                                       [this](GtkWidget*, GdkEventButton*) -> gboolean {
                                                                           // Once the button is up, start_dragging has no press
                                                                           // to start from.
                                                                           m_last_press.valid = false;
                                                                           return FALSE;
                                                                       }));
    // window.print() is replaced by the bridge's print; a print request that
    // still reaches WebKit goes through the same dialog.
    m_signals.push_back(connect<gboolean(WebKitWebView*, WebKitPrintOperation*)>(
        m_view, "print", [this](WebKitWebView*, WebKitPrintOperation*) -> gboolean {
            (void)print();
            // TRUE stops WebKit's own printing, since print() has already scheduled the dialog.
            return TRUE;
        }));
}

// The colour starts white. It stays white when the theme has no theme_bg_color, and its alpha is
// then forced to exactly 0 or 1. For example, a theme colour with alpha 0.9 is painted fully
// opaque, while a clear view is fully transparent.
void WebWindow::paint_view_background() {
    if (!m_view || !m_window) return;
    GdkRGBA colour{1, 1, 1, 1};
    if (m_clear_view) colour.alpha = 0;
    else if (!gtk_style_context_lookup_color(gtk_widget_get_style_context(m_window), "theme_bg_color", &colour))
        colour = GdkRGBA{1, 1, 1, 1};
    colour.alpha = m_clear_view ? 0 : 1;
    webkit_web_view_set_background_color(m_view, &colour);
}

// The styler goes first because its handlers and weak pointers refer to the widgets; the nulled
// pointers make alive() false.
void WebWindow::on_destroyed() {
    m_styler.reset();
    m_window = nullptr;
    m_box = nullptr;
    m_menu_bar = nullptr;
    m_overlay = nullptr;
    m_view = nullptr;
}

// A second call replaces the earlier bar instead of stacking another; pack_start puts it above the
// overlay.
void WebWindow::show_menu_bar(GMenuModel* menu) {
    if (!m_box) return;
    if (m_menu_bar) gtk_widget_destroy(m_menu_bar);
    m_menu_bar = gtk_menu_bar_new_from_model(menu);
    gtk_box_pack_start(GTK_BOX(m_box), m_menu_bar, FALSE, FALSE, 0);
    gtk_widget_show_all(m_menu_bar);
}

void WebWindow::present() {
    if (m_window) gtk_window_present(GTK_WINDOW(m_window));
}

// No completion callback is given, so success means the script was queued, not that it ran or what
// it returned.
Result<void> WebWindow::eval_script(std::string script) {
    if (!m_view) return fail("the web view is gone");
    webkit_web_view_evaluate_javascript(m_view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    return {};
}

Result<void> WebWindow::set_title(const std::string& title) {
    if (!m_window) return fail("the window is gone");
    gtk_window_set_title(GTK_WINDOW(m_window), title.c_str());
    return {};
}

// Full screen comes from the last window-state event; maximized is asked of GTK directly.
bool WebWindow::is_fullscreen() const { return m_window && (m_state & GDK_WINDOW_STATE_FULLSCREEN); }
bool WebWindow::is_maximized() const { return m_window && gtk_window_is_maximized(GTK_WINDOW(m_window)); }

Result<void> WebWindow::start_dragging() {
    if (!m_window) return fail("the window is gone");
    // The drag needs a press still held in the view; it is used up here, so a second call fails
    // until the next press.
    if (!m_last_press.valid) return fail("no mouse button is pressed");
    gtk_window_begin_move_drag(GTK_WINDOW(m_window), static_cast<gint>(m_last_press.button), m_last_press.x_root,
                               m_last_press.y_root, m_last_press.time);
    m_last_press.valid = false;
    return {};
}

Result<void> WebWindow::toggle_maximize() {
    if (!m_window) return fail("the window is gone");
    if (gtk_window_is_maximized(GTK_WINDOW(m_window))) gtk_window_unmaximize(GTK_WINDOW(m_window));
    else gtk_window_maximize(GTK_WINDOW(m_window));
    return {};
}

Result<void> WebWindow::print() {
    if (!m_view) return fail("the web view is gone");
    // The prepared job is taken and an empty one left behind, so each prepare_print serves a
    // single print.
    PrintJob job = std::exchange(m_print_job, PrintJob{});
    // Answer the page first; the dialog runs its own loop. The window may be
    // gone by the time the loop gets here.
    run_when_idle([window = m_guard.watch(), job = std::move(job)] {
        // The window or its view may be gone by the time the idle callback runs.
        WebWindow* self = window.get();
        if (!self || !self->m_view) return;
        run_print(self->m_view, GTK_WINDOW(self->m_window), job, self->m_automation);
    });
    return {};
}

// The allocation is in logical pixels; multiplying by the scale factor turns an 800×600 view at
// scale 2 into 1600×1200.
Window::Rect WebWindow::webview_rect() const {
    if (!m_view) return {};
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(m_view), &a);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(m_view));
    return {a.x * scale, a.y * scale, a.width * scale, a.height * scale};
}

// The change edits the kept style in place; the styler then compares it with its own copy to see
// whether the buttons moved.
Result<void> WebWindow::restyle(const std::function<void(NativeWindowStyle&)>& change) {
    if (!m_window || !m_styler) return fail("the window is gone");
    change(m_style);
    m_styler->apply(m_style);
    return {};
}

Result<void> WebWindow::toggle_devtools() {
    // Release builds carry no inspector; test builds may open it.
    if (!m_view || !m_automation) return {};
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(m_view);
    // A positive attached height is taken to mean the inspector is open, so the call closes it.
    if (webkit_web_inspector_get_attached_height(inspector) > 0) webkit_web_inspector_close(inspector);
    else webkit_web_inspector_show(inspector);
    return {};
}

}  // namespace quillane::gtk
