#include "application.hpp"

#include "channel_stream.hpp"
#include "dialog_service.hpp"
#include "gobject.hpp"
#include "graphics.hpp"
#include "menu_bar.hpp"
#include "platform/acl/permission_checker.hpp"
#include "platform/app/bridge.hpp"
#include "platform/app/core_services.hpp"
#include "platform/app/events.hpp"
#include "platform/app/page_scripts.hpp"
#include "platform/app/wire_names.hpp"
#include "platform/assets/assets.hpp"
#include "web_window.hpp"
#include "web_windows.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

namespace quillane::platform {

std::string describe_gerror(const void* gerror) {
    const auto* error = static_cast<const GError*>(gerror);
    if (!error) return "unknown error";
    return std::string(g_quark_to_string(error->domain)) + " (" + std::to_string(error->code) + "): " + error->message;
}

namespace {

constexpr std::string_view kScheme = "quillane";
using acl::is_app_url;
constexpr std::string_view kOrigin = acl::kAppOrigin;
using wire::kChannelPath;
// Below GTK's redraw (and the frame clock's paint), above idle work.
constexpr gint kChannelReadPriority = GDK_PRIORITY_REDRAW + 10;

// The words after the program name, as the process was started. The platform
// reads them itself, so the program's entry point takes nothing.
std::vector<std::string> command_line_words() {
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < all.size()) {
        const auto end = all.find('\0', start);
        words.push_back(all.substr(start, end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!words.empty()) words.erase(words.begin());
    return words;
}

void post_to_main(std::function<void()> fn) { gtk::run_when_idle(std::move(fn), G_PRIORITY_DEFAULT); }

[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stdout);
    std::exit(101);
}

class GtkApp final : public Application, public AppHandle, public gtk::WebWindows {
public:
    GtkApp(AppContext context, StateRegistry state, CommandHandler commands, SetupHook setup, CloseGuard close_guard,
           std::vector<ServiceFactory> plugins)
        : m_context(std::move(context)),
          m_state(std::move(state)),
          m_setup(std::move(setup)),
          m_close_guard(std::move(close_guard)),
          m_bridge(m_context.permission_check, std::move(commands)) {
        const ServiceEnv env{post_to_main, std::filesystem::path(g_get_user_config_dir()) / m_context.config.identifier,
                             *this, *this};
        for (auto& factory : plugins) m_bridge.add_service(factory(env));
        m_bridge.add_service(core_services::make_app_service(
            {m_context.package.name, m_context.package.version, m_context.config.identifier}));
        m_bridge.add_service(core_services::make_window_service(*this));
        m_bridge.add_service(core_services::make_event_service(*this, m_events));
        m_bridge.add_service(core_services::make_webview_service(*this));
    }

    int run(RunEventHandler on_event) override {
        m_on_event = std::move(on_event);
        auto words = command_line_words();
#ifdef QUILLANE_AUTOMATION
        std::erase_if(words, [this](const std::string& w) {
            if (w != "--automation") return false;
            m_automation = true;
            return true;
        });
#endif
        for (const auto& word : words) {
            GRef<GFile> file = GRef<GFile>::adopt(g_file_new_for_commandline_arg(word.c_str()));
            m_launch_files.push_back(file);
        }

        GRef<GtkApplication> app = GRef<GtkApplication>::adopt(
            gtk_application_new(m_context.config.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
        m_app = G_APPLICATION(app.get());
        gtk::connect<void(GApplication*)>(m_app, "activate", [this](GApplication*) { on_activate(); });
        gtk::connect<void(GApplication*, GFile**, gint, gchar*)>(
            m_app, "open", [this](GApplication*, GFile** files, gint count, gchar*) {
                std::vector<std::string> urls;
                for (gint i = 0; i < count; ++i) urls.emplace_back(OwnedChars(g_file_get_uri(files[i])).get());
                ensure_ready();
                present();
                dispatch({RunEvent::Kind::Opened, std::move(urls)});
            });

        register_application();
        if (g_application_get_is_remote(G_APPLICATION(m_app))) {
            // Another Quillane runs: hand it our documents (or just raise it).
            if (m_launch_files.empty()) {
                g_application_activate(G_APPLICATION(m_app));
            } else {
                std::vector<GFile*> raw;
                for (auto& f : m_launch_files) raw.push_back(f.get());
                g_application_open(G_APPLICATION(m_app), raw.data(), static_cast<gint>(raw.size()), "");
            }
            // The request leaves in the background; exiting before it is on
            // the wire would lose the documents.
            if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(m_app)))
                g_dbus_connection_flush_sync(bus, nullptr, nullptr);
            return 0;
        }

        char program[] = "quillane";
        char* argv[] = {program, nullptr};
        const int status = g_application_run(G_APPLICATION(m_app), 1, argv);
        dispatch({RunEvent::Kind::Exit, {}});
        std::fflush(stdout);
        return status;
    }

    // AppHandle
    StateRegistry& states() override { return m_state; }

    Result<void> emit(std::string_view event, const Json& payload) override {
        if (!EventBus::valid_name(event)) return fail("invalid event name: " + std::string(event));
        m_events.emit(event, payload, script_sink());
        return {};
    }

    Result<void> emit_to(std::string_view target, std::string_view event, const Json& payload) override {
        if (!EventBus::valid_name(event)) return fail("invalid event name: " + std::string(event));
        m_events.emit_to(target, event, payload, script_sink());
        return {};
    }

    Window* window(std::string_view label) override { return find(label); }

    gtk::WebWindow* find(std::string_view label) override {
        auto it = m_windows.find(label);
        return it == m_windows.end() || !it->second->alive() ? nullptr : it->second.get();
    }

    std::vector<Window*> windows() override {
        std::vector<Window*> out;
        for (auto& [label, w] : m_windows)
            if (w->alive()) out.push_back(w.get());
        return out;
    }

    Result<void> set_menu_bar(menu::MenuBar bar) override {
        return install_menu_bar(GTK_APPLICATION(m_app), std::move(bar), m_context.package.name,
                                MenuCallbacks{
                                    .on_custom = [this](const std::string& id) { on_menu(id); },
                                    .active_window = [this]() -> gtk::WebWindow* { return active_window(); },
                                    .about = [this]() { show_about(); },
                                    .show =
                                        [this](GMenuModel* model) {
                                            for (auto& [label, w] : m_windows) w->show_menu_bar(model);
                                        },
                                });
    }

    void on_menu_event(std::function<void(AppHandle&, const std::string&)> handler) override {
        m_menu_handlers.push_back(std::move(handler));
    }

private:
    void register_application() {
        OwnedError error;
        if (g_application_register(G_APPLICATION(m_app), nullptr, error.out())) return;
        // Without a session bus there is no single instance to forward to:
        // carry on as the only one.
        std::fprintf(stderr, "warning: running without single-instance support: %s\n", error.get()->message);
        g_application_set_flags(G_APPLICATION(m_app),
                                GApplicationFlags(G_APPLICATION_HANDLES_OPEN | G_APPLICATION_NON_UNIQUE));
        if (!g_application_register(G_APPLICATION(m_app), nullptr, error.out()))
            fatal("error while running the application: " + describe_gerror(error.get()));
    }

    void on_activate() {
        ensure_ready();
        present();
        if (!m_launch_files.empty()) {
            std::vector<std::string> urls;
            for (auto& f : m_launch_files) urls.emplace_back(OwnedChars(g_file_get_uri(f.get())).get());
            m_launch_files.clear();
            dispatch({RunEvent::Kind::Opened, std::move(urls)});
        }
    }

    void ensure_ready() {
        if (m_ready) return;
        m_ready = true;
        create_context();
        for (const auto& config : m_context.config.windows)
            if (config.create) create_window(config);
        if (m_setup) {
            if (auto done = m_setup(*this); !done)
                fatal("Failed to setup app: error encountered during setup hook: " + done.error().message);
        }
        dispatch({RunEvent::Kind::Ready, {}});
    }

    void present() {
        if (auto* w = active_window()) w->present();
    }

    void dispatch(const RunEvent& event) {
        if (m_on_event) m_on_event(*this, event);
    }

    void on_menu(const std::string& id) {
        for (auto& handler : m_menu_handlers) handler(*this, id);
    }

    gtk::WebWindow* active_window() {
        if (GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(m_app))) {
            for (auto& [label, w] : m_windows)
                if (w->alive() && w->gtk_window() == active) return w.get();
        }
        for (auto& [label, w] : m_windows)
            if (w->alive()) return w.get();
        return nullptr;
    }

    EventBus::ScriptSink script_sink() {
        return [this](const std::string& label, std::string script) {
            Window* w = window(label);
            return w && w->eval_script(std::move(script)).has_value();
        };
    }

    // The program's icon as the page shows it, from the page's own files: it
    // is there whether or not the program is installed, unlike an icon theme's.
    GRef<GdkPixbuf> app_logo(int size) const {
        constexpr std::string_view kPageIcon = "/app-icon-ql.png";
        auto asset = assets::resolve(*m_context.assets, kPageIcon);
        if (!asset || asset->key != kPageIcon) return {};
        const auto loader = GRef<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new());
        if (!gdk_pixbuf_loader_write(loader.get(), asset->bytes.data(), asset->bytes.size(), nullptr) ||
            !gdk_pixbuf_loader_close(loader.get(), nullptr))
            return {};
        GdkPixbuf* whole = gdk_pixbuf_loader_get_pixbuf(loader.get());
        if (!whole) return {};
        return GRef<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(whole, size, size, GDK_INTERP_BILINEAR));
    }

    void show_about() {
        GtkWidget* dialog = gtk_about_dialog_new();
        if (const auto logo = app_logo(128)) gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(dialog), logo.get());
        gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(dialog), m_context.package.name.c_str());
        gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(dialog), m_context.package.version.c_str());
        gtk_about_dialog_set_comments(GTK_ABOUT_DIALOG(dialog), m_context.package.description.c_str());
        if (auto* w = active_window()) gtk_window_set_transient_for(GTK_WINDOW(dialog), w->gtk_window());
        gtk::connect<void(GtkDialog*, gint)>(dialog, "response",
                                             [](GtkDialog* d, gint) { gtk_widget_destroy(GTK_WIDGET(d)); });
        gtk_widget_show(dialog);
    }

    void create_context() {
        m_web_context = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
        WebKitWebContext* ctx = m_web_context.get();
        webkit_web_context_set_sandbox_enabled(ctx, TRUE);
        webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
        webkit_security_manager_register_uri_scheme_as_secure(security, kScheme.data());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kScheme.data());
        webkit_web_context_register_uri_scheme(
            ctx, kScheme.data(),
            [](WebKitURISchemeRequest* request, gpointer data) { static_cast<GtkApp*>(data)->serve(request); }, this,
            nullptr);
#ifdef QUILLANE_AUTOMATION
        if (m_automation) {
            webkit_web_context_set_automation_allowed(ctx, TRUE);
            gtk::connect<void(WebKitWebContext*, WebKitAutomationSession*)>(
                ctx, "automation-started", [this](WebKitWebContext*, WebKitAutomationSession* session) {
                    const Handle<WebKitApplicationInfo, webkit_application_info_unref> info(
                        webkit_application_info_new());
                    webkit_application_info_set_name(info.get(), m_context.package.name.c_str());
                    webkit_application_info_set_version(info.get(), 0, 5, 0);
                    webkit_automation_session_set_application_info(session, info.get());
                    gtk::connect<WebKitWebView*(WebKitAutomationSession*)>(
                        session, "create-web-view", [this](WebKitAutomationSession*) -> WebKitWebView* {
                            auto* w = active_window();
                            return w ? w->web_view() : nullptr;
                        });
                });
        }
#endif
    }

    void serve(WebKitURISchemeRequest* request) {
        const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
        if (!is_app_url(uri) || !m_context.assets) {
            const OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found"));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
        }
        const auto path = uri.substr(kOrigin.size());
        if (path.starts_with(kChannelPath)) return serve_channel(request, path.substr(kChannelPath.size()));
        auto asset = assets::resolve(*m_context.assets, path);
        if (!asset) {
            const OwnedError error(
                g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, asset.error().message.c_str()));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
        }
        respond(request, std::move(asset->bytes), asset->mime_type);
    }

    // One-time answer channels: how raw bytes (a file's contents) reach the
    // page, since a script message reply carries only text.
    // 1. A service answers bytes (a Reply holding Bytes, or StartOfBytes: the
    //    first bytes and a BytesToFollow for the rest still being read;
    //    platform/core/invocation.hpp).
    // 2. The web window's reply (web_window.cpp) puts them in m_channels under
    //    a fresh random token, through the stash_bytes callback set up in
    //    create_window, and replies {"ok":true,"channel":token}; a large
    //    answer's reply also carries its first bytes in base64 and its whole
    //    length, "start" and "size" (Bridge::channel_envelope).
    // 3. The page's bridge client (web/src/bridge.ts) fetches wire::kChannelPath
    //    and the token from its own origin, and reaches this function: a
    //    token is handed out once and forgotten, so a second fetch, or a token
    //    never given, is "no such answer". The page fetches every channel it
    //    is handed, even an answer it has dropped, so that no bytes wait here.
    // 4. The bytes go out through a stream (channel_stream.hpp) whose reads
    //    complete below GTK's redraw, so the window paints while they arrive;
    //    bytes still being read are waited for, and a page that lets the
    //    stream go before they came makes their reader give up.
    // 5. A page that loads again empties the table: answers nobody fetched go
    //    with the page that asked for them.
    void serve_channel(WebKitURISchemeRequest* request, std::string_view token) {
        auto it = m_channels.find(token);
        if (it == m_channels.end()) {
            const OwnedError error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such answer"));
            webkit_uri_scheme_request_finish_error(request, error.get());
            return;
        }
        gtk::ChannelContent content = std::move(it->second);
        m_channels.erase(it);
        if (auto* rest = std::get_if<std::shared_ptr<BytesToFollow>>(&content)) {
            // The rest of the answer is still being read: the stream waits for
            // it, and tells the reader when the page lets the answer go. Its
            // length is left open, as the file may still change.
            auto waiting = gtk::channel_stream_new_waiting(
                kChannelReadPriority, [wanted = std::weak_ptr<BytesToFollow>(*rest)] {
                    if (const auto rest = wanted.lock()) rest->give_up();
                });
            auto filler = std::make_shared<gtk::ChannelFiller>(std::move(waiting.filler));
            // The outcome is taken by reference: by value, GCC 12's optimised
            // builds take the moved-out bytes for uninitialised (a false
            // warning, fatal under -Werror) as soon as this file changes a little.
            (*rest)->when_settled([filler](Result<Bytes>&& outcome) {
                if (outcome) filler->supply(owned_bytes(std::move(*outcome)));
                else filler->fail(outcome.error().message);
            });
            respond(request, waiting.stream, -1, "application/octet-stream");
            return;
        }
        OwnedBytes bytes = owned_bytes(std::move(std::get<Bytes>(content)));
        const auto size = static_cast<gint64>(g_bytes_get_size(bytes.get()));
        // A large answer is read in many small pieces; each completes below
        // GTK's redraw, so the window goes on painting while it arrives.
        respond(request, gtk::channel_stream_new(std::move(bytes), kChannelReadPriority), size,
                "application/octet-stream");
    }

    // The bytes stay where they are: the GBytes owns them from here and frees
    // them when the last reader lets go.
    template <class ByteVector>
    static OwnedBytes owned_bytes(ByteVector content) {
        auto owned = std::make_unique<ByteVector>(std::move(content));
        ByteVector* bytes = owned.get();
        return OwnedBytes(g_bytes_new_with_free_func(
            bytes->data(), bytes->size(), [](gpointer p) { delete static_cast<ByteVector*>(p); }, owned.release()));
    }

    template <class ByteVector>
    static void respond(WebKitURISchemeRequest* request, ByteVector content, const std::string& mime_type) {
        const OwnedBytes body = owned_bytes(std::move(content));
        const auto size = static_cast<gint64>(g_bytes_get_size(body.get()));
        respond(request, GRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(body.get())), size,
                mime_type);
    }

    static void respond(WebKitURISchemeRequest* request, const GRef<GInputStream>& stream, gint64 size,
                        const std::string& mime_type) {
        GRef<WebKitURISchemeResponse> response =
            GRef<WebKitURISchemeResponse>::adopt(webkit_uri_scheme_response_new(stream.get(), size));
        webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
        webkit_uri_scheme_response_set_content_type(response.get(), mime_type.c_str());
        Handle<SoupMessageHeaders, soup_message_headers_unref> headers(
            soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE));
        const auto csp = assets::content_security_policy();
        soup_message_headers_append(headers.get(), "Content-Security-Policy", std::string(csp).c_str());
        soup_message_headers_append(headers.get(), "Content-Type", mime_type.c_str());
        soup_message_headers_append(headers.get(), "Cache-Control", "no-store");
        // The response takes the headers over.
        webkit_uri_scheme_response_set_http_headers(response.get(), headers.release());
        webkit_uri_scheme_request_finish_with_response(request, response.get());
    }

    void create_window(const WindowConfig& config) {
        gtk::WebWindowOptions options{
            .config = config,
            .start_url = std::string(kOrigin) + "/" + config.url,
            .icon_rgba = m_context.default_window_icon,
            .page_scripts = page_scripts::all(),
            .automation = m_automation,
        };
        auto window = std::make_unique<gtk::WebWindow>(
            GTK_APPLICATION(m_app), m_web_context.get(), std::move(options),
            gtk::WebWindow::Callbacks{
                .on_message =
                    [this](gtk::WebWindow& w, const MessageOrigin& origin, std::string_view message, Responder respond) {
                        m_bridge.handle(*this, w, origin, message, std::move(respond));
                    },
                .on_page_load =
                    [this](gtk::WebWindow& w) {
                        m_events.forget_webview(w.label());
                        m_channels.clear();
                    },
                .is_allowed_navigation = [](std::string_view url) { return is_app_url(url); },
                .stash_bytes =
                    [this](gtk::ChannelContent content) {
                        std::string key(OwnedChars(g_uuid_string_random()).get());
                        m_channels.insert_or_assign(key, std::move(content));
                        return key;
                    },
                .on_file_drag = [this](const std::string& label, std::string_view event,
                                       const Json& payload) { (void)emit_to(label, event, payload); },
                .on_resized =
                    [this](gtk::WebWindow& w, int width, int height) {
                        m_events.emit_to(w.label(), wire::kWindowResized, {{"width", width}, {"height", height}},
                                         script_sink());
                    },
            });
        gtk::connect<gboolean(GtkWidget*, GdkEvent*)>(
            GTK_WIDGET(window->gtk_window()), "delete-event",
            [app = m_life.watch(), label = config.label](GtkWidget*, GdkEvent*) -> gboolean {
                GtkApp* self = app.get();
                return self && self->hold_close(label) ? TRUE : FALSE;
            });
        m_windows.insert_or_assign(config.label, std::move(window));
    }

    // True to keep the window open for now: the close guard wants to wait or
    // to ask. The window is closed again once it may.
    bool hold_close(const std::string& label) {
        if (!m_close_guard.answer || m_close_allowed) return false;
        if (m_close_pending) return true;
        switch (m_close_guard.answer(*this)) {
            case CloseAnswer::close: return false;
            case CloseAnswer::ask: ask_before_closing(label); return true;
            case CloseAnswer::wait: break;
        }
        m_close_pending = true;
        struct Waiting {
            gtk::LifeGuard<GtkApp>::Watch app;
            std::string label;
            gint64 deadline;
        };
        g_timeout_add_full(
            G_PRIORITY_DEFAULT, 50,
            [](gpointer data) -> gboolean {
                auto* waiting = static_cast<Waiting*>(data);
                GtkApp* self = waiting->app.get();
                if (!self) return G_SOURCE_REMOVE;
                const CloseAnswer answer = self->m_close_guard.answer(*self);
                if (answer == CloseAnswer::close) {
                    self->close_now(waiting->label);
                } else if (answer == CloseAnswer::ask || g_get_monotonic_time() >= waiting->deadline) {
                    self->ask_before_closing(waiting->label);
                } else {
                    return G_SOURCE_CONTINUE;
                }
                return G_SOURCE_REMOVE;
            },
            new Waiting{m_life.watch(), label, g_get_monotonic_time() + gint64{m_close_guard.wait_limit_ms} * 1000},
            [](gpointer data) { delete static_cast<Waiting*>(data); });
        return true;
    }

    void close_now(const std::string& label) {
        m_close_pending = false;
        m_close_allowed = true;
        auto it = m_windows.find(label);
        if (it != m_windows.end() && it->second->alive()) gtk_window_close(it->second->gtk_window());
    }

    void ask_before_closing(const std::string& label) {
        m_close_pending = true;
        auto it = m_windows.find(label);
        GtkWindow* parent = it != m_windows.end() && it->second->alive() ? it->second->gtk_window() : nullptr;
        const CloseQuestion& question = m_close_guard.question;
        GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                                   GTK_MESSAGE_WARNING, GTK_BUTTONS_NONE, "%s", question.heading.c_str());
        gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", question.detail.c_str());
        gtk_dialog_add_button(GTK_DIALOG(dialog), question.keep_label.c_str(), GTK_RESPONSE_CANCEL);
        gtk_dialog_add_button(GTK_DIALOG(dialog), question.close_label.c_str(), GTK_RESPONSE_ACCEPT);
        gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        gtk::connect<void(GtkDialog*, gint)>(dialog, "response",
                                             [app = m_life.watch(), label](GtkDialog* d, gint response) {
                                                 gtk_widget_destroy(GTK_WIDGET(d));
                                                 GtkApp* self = app.get();
                                                 if (!self) return;
                                                 self->m_close_pending = false;
                                                 if (response == GTK_RESPONSE_ACCEPT) self->close_now(label);
                                             });
        gtk_widget_show(dialog);
    }

    AppContext m_context;
    StateRegistry m_state;
    SetupHook m_setup;
    CloseGuard m_close_guard;
    // A close is waiting for the guard or for the user's answer.
    bool m_close_pending = false;
    // The user or the guard let the windows close; later requests pass.
    bool m_close_allowed = false;
    EventBus m_events;
    Bridge m_bridge;
    RunEventHandler m_on_event;
    std::vector<std::function<void(AppHandle&, const std::string&)>> m_menu_handlers;
    std::map<std::string, std::unique_ptr<gtk::WebWindow>, std::less<>> m_windows;
    std::vector<GRef<GFile>> m_launch_files;
    std::map<std::string, gtk::ChannelContent, std::less<>> m_channels;
    GRef<WebKitWebContext> m_web_context;
    GApplication* m_app = nullptr;
    bool m_ready = false;
    bool m_automation = false;
    // Last: deferred callbacks find the app gone before any member is.
    gtk::LifeGuard<GtkApp> m_life{this};
};

}  // namespace

Builder& Builder::plugin(ServiceFactory factory) {
    m_plugins.push_back(std::move(factory));
    return *this;
}

Builder& Builder::invoke_handler(CommandHandler handler) {
    m_commands = std::move(handler);
    return *this;
}

Builder& Builder::close_guard(CloseGuard guard) {
    m_close_guard = std::move(guard);
    return *this;
}

Builder& Builder::setup(SetupHook hook) {
    m_setup = std::move(hook);
    return *this;
}

Result<std::unique_ptr<Application>> Builder::build(AppContext context) {
    if (context.config.identifier.empty()) return fail("the configuration names no identifier");
    if (!context.assets) return fail("the configuration carries no page");
    if (!context.permission_check) return fail("the configuration carries no permission list");
    // Before the services, which may start threads, and before WebKit reads it.
    gtk::choose_web_renderer(gtk::graphics_host());
    return std::make_unique<GtkApp>(std::move(context), std::move(m_state), std::move(m_commands), std::move(m_setup),
                                    std::move(m_close_guard), std::move(m_plugins));
}

}  // namespace quillane::platform
