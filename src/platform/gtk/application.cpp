/*
 * Builds and runs the desktop application on GTK and WebKitGTK. Builder gathers service factories,
 * shared values, a command handler, a start hook and a close guard; build checks the context and
 * hands everything to GtkApp, whose constructor registers the services with its Bridge. run turns
 * command-line words into files, registers the single-instance GApplication and runs its loop; the
 * first "activate" or "open" creates the web context and the configured windows and runs the start
 * hook, once. Each window passes page messages to the bridge, and events reach pages as scripts
 * evaluated in the window whose label they target.
 */
#include "application.hpp"

#include "about_dialog.hpp"
#include "answer_channels.hpp"
#include "automation.hpp"
#include "close_requests.hpp"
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
#include "scheme_server.hpp"
#include "single_instance.hpp"
#include "web_window.hpp"
#include "web_windows.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace quillane::platform {

namespace {

using acl::is_app_url;
// Start URLs are this origin, "/" and the window config's url: a url of "index.html" gives kOrigin
// + "/index.html".
constexpr std::string_view kOrigin = acl::kAppOrigin;

// Given to every service in ServiceEnv; queues fn on the GTK main loop through gtk::run_when_idle
// at default priority.
void post_to_main(std::function<void()> fn) { gtk::run_when_idle(std::move(fn), G_PRIORITY_DEFAULT); }

// Startup failures that leave nothing to run end here: the message goes to stderr and the process
// exits with status 101 without unwinding the stack.
[[noreturn]] void fatal(const std::string& message) {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stdout);
    std::exit(101);
}

// One object is the Application being run, the RunningApp that services, hooks and handlers
// receive, and the label lookup of gtk::WebWindows, so ServiceEnv can pass *this for both of its
// references.
class GtkApp final : public Application, public RunningApp, public gtk::WebWindows {
public:
    // m_context is the first member, so it has been moved in before m_bridge and the ServiceEnv
    // read its permission check and configuration. The close-request lookup goes through find, so
    // a window that is gone answers null.
    GtkApp(AppContext context, SharedValues shared, CommandHandler commands, StartHook on_start, CloseGuard close_guard,
           std::vector<ServiceFactory> services)
        : m_context(std::move(context)),
          m_shared(std::move(shared)),
          m_on_start(std::move(on_start)),
          m_bridge(m_context.permission_check, std::move(commands)),
          m_close_requests(std::move(close_guard), *this, [this](std::string_view label) -> GtkWindow* {
              gtk::WebWindow* w = find(label);
              return w ? w->gtk_window() : nullptr;
          }) {
        // The config folder joins GLib's user config directory and the identifier, e.g.
        // "~/.config" and "org.example.notes" give "~/.config/org.example.notes".
        const ServiceEnv env{post_to_main, std::filesystem::path(g_get_user_config_dir()) / m_context.config.identifier,
                             *this, *this};
        // The builder's services are added first, then the four core services: app, window, event
        // and webview.
        for (auto& factory : services) m_bridge.add_service(factory(env));
        m_bridge.add_service(core_services::make_app_service(
            {m_context.package.name, m_context.package.version, m_context.config.identifier}));
        m_bridge.add_service(core_services::make_window_service(*this));
        m_bridge.add_service(core_services::make_event_service(*this, m_events));
        m_bridge.add_service(core_services::make_webview_service(*this));
    }

    int run(AppEventHandler on_event) override {
        m_on_event = std::move(on_event);
        auto words = gtk::command_line_words();
#ifdef QUILLANE_AUTOMATION
        // The automation switch is taken out of the words so that it is not opened as a file; it
        // exists only in builds with QUILLANE_AUTOMATION.
        std::erase_if(words, [this](const std::string& w) {
            if (w != "--automation") return false;
            m_automation = true;
            return true;
        });
#endif
        for (const auto& word : words) {
            // GIO resolves a relative path against the current directory here; the files wait in
            // m_launch_files until the first activation or a hand-over.
            GRef<GFile> file = GRef<GFile>::adopt(g_file_new_for_commandline_arg(word.c_str()));
            m_launch_files.push_back(file);
        }

        // With G_APPLICATION_HANDLES_OPEN, files from a later launch arrive through "open". app
        // holds the reference until run returns; m_app only borrows it.
        GRef<GtkApplication> app = GRef<GtkApplication>::adopt(
            gtk_application_new(m_context.config.identifier.c_str(), G_APPLICATION_HANDLES_OPEN));
        m_app = G_APPLICATION(app.get());
        // Disconnected when run returns, before the application goes.
        const gtk::SignalConnection activated =
            gtk::connect<void(GApplication*)>(m_app, "activate", [this](GApplication*) { on_activate(); });
        // Each file becomes a URI, in the order given; the app is made ready first, so the Ready
        // event and the windows come before Opened.
        const gtk::SignalConnection opened = gtk::connect<void(GApplication*, GFile**, gint, gchar*)>(
            m_app, "open", [this](GApplication*, GFile** files, gint count, gchar*) {
                std::vector<std::string> urls;
                for (gint i = 0; i < count; ++i) urls.emplace_back(OwnedChars(g_file_get_uri(files[i])).get());
                ensure_ready();
                present();
                dispatch({AppEvent::Kind::Opened, std::move(urls)});
            });

        // A failed registration ends the process; a successful one may find a primary instance
        // elsewhere, in which case the launch files are handed to it and run answers 0 without a
        // loop.
        if (auto registered = gtk::register_single_instance(m_app); !registered)
            fatal("error while running the application: " + registered.error().message);
        // Another Quillane runs: it has our documents now.
        if (gtk::hand_over_to_running_instance(m_app, m_launch_files)) return 0;

        // Only the program name goes to GApplication: the real words were read above, so a local
        // start emits "activate", not "open", and on_activate dispatches the launch files itself.
        char program[] = "quillane";
        char* argv[] = {program, nullptr};
        const int status = g_application_run(G_APPLICATION(m_app), 1, argv);
        // Exit is dispatched once the loop has ended, while the windows and services still exist;
        // stdout is flushed so buffered output is written before the return.
        dispatch({AppEvent::Kind::Exit, {}});
        std::fflush(stdout);
        return status;
    }

    // RunningApp
    SharedValues& shared_values() override { return m_shared; }

    // An invalid name fails before anything is sent; otherwise the bus delivers the payload
    // through script_sink.
    Result<void> emit(std::string_view event, const Json& payload) override {
        if (!EventBus::valid_name(event)) return fail("invalid event name: " + std::string(event));
        m_events.emit(event, payload, script_sink());
        return {};
    }

    // The same name check as emit, with target passed on to the bus.
    Result<void> emit_to(std::string_view target, std::string_view event, const Json& payload) override {
        if (!EventBus::valid_name(event)) return fail("invalid event name: " + std::string(event));
        m_events.emit_to(target, event, payload, script_sink());
        return {};
    }

    Window* window(std::string_view label) override { return find(label); }

    // Closed windows stay in the map, so a label whose window is no longer alive is answered like
    // an unknown one.
    gtk::WebWindow* find(std::string_view label) override {
        auto it = m_windows.find(label);
        return it == m_windows.end() || !it->second->alive() ? nullptr : it->second.get();
    }

    // Only live windows, in label order, since the map sorts by label.
    std::vector<Window*> windows() override {
        std::vector<Window*> out;
        for (auto& [label, w] : m_windows)
            if (w->alive()) out.push_back(w.get());
        return out;
    }

    // The returned connections replace any from an earlier menu bar; on failure the earlier ones
    // stay.
    Result<void> set_menu_bar(menu::MenuBar bar) override {
        auto actions = install_menu_bar(GTK_APPLICATION(m_app), std::move(bar), m_context.package.name,
                                        MenuCallbacks{
                                            .on_custom = [this](const std::string& id) { on_menu(id); },
                                            .active_window = [this]() -> gtk::WebWindow* { return active_window(); },
                                            .about = [this]() { show_about(); },
                                            .show =
                                                [this](GMenuModel* model) {
                                                    for (auto& [label, w] : m_windows) w->show_menu_bar(model);
                                                },
                                        });
        if (!actions) return std::unexpected(actions.error());
        m_menu_actions = std::move(*actions);
        return {};
    }

    // Handlers accumulate; each custom menu choice goes to all of them in the order they were
    // added.
    void on_menu_choice(std::function<void(RunningApp&, const std::string&)> handler) override {
        m_menu_handlers.push_back(std::move(handler));
    }

private:
    // Launch files are cleared after their Opened event, so a later activation only presents a
    // window.
    void on_activate() {
        ensure_ready();
        present();
        if (!m_launch_files.empty()) {
            std::vector<std::string> urls;
            for (auto& f : m_launch_files) urls.emplace_back(OwnedChars(g_file_get_uri(f.get())).get());
            m_launch_files.clear();
            dispatch({AppEvent::Kind::Opened, std::move(urls)});
        }
    }

    // Runs once, from whichever of activate or open comes first. The web context must exist before
    // the windows, which are built on it, and the windows before the start hook and the Ready
    // event.
    void ensure_ready() {
        if (m_ready) return;
        m_ready = true;
        create_context();
        for (const auto& config : m_context.config.windows)
            if (config.create) create_window(config);
        if (m_on_start) {
            if (auto done = m_on_start(*this); !done)
                fatal("Failed to setup app: error encountered during setup hook: " + done.error().message);
        }
        dispatch({AppEvent::Kind::Ready, {}});
    }

    void present() {
        if (auto* w = active_window()) w->present();
    }

    void dispatch(const AppEvent& event) {
        if (m_on_event) m_on_event(*this, event);
    }

    void on_menu(const std::string& id) {
        for (auto& handler : m_menu_handlers) handler(*this, id);
    }

    // GTK's active window when it is one of ours and alive; otherwise the first live window in
    // label order; null when none is.
    gtk::WebWindow* active_window() {
        if (GtkWindow* active = gtk_application_get_active_window(GTK_APPLICATION(m_app))) {
            for (auto& [label, w] : m_windows)
                if (w->alive() && w->gtk_window() == active) return w.get();
        }
        for (auto& [label, w] : m_windows)
            if (w->alive()) return w.get();
        return nullptr;
    }

    // The sink reports whether the label names a live window and eval_script succeeded there: an
    // unknown or closed label gives false.
    EventBus::ScriptSink script_sink() {
        return [this](const std::string& label, std::string script) {
            Window* w = window(label);
            return w && w->eval_script(std::move(script)).has_value();
        };
    }

    // With no window the dialog has no parent.
    void show_about() {
        auto* w = active_window();
        gtk::show_about_dialog(m_context.package, *m_context.assets, w ? w->gtk_window() : nullptr);
    }

    // The asset scheme gets the shared answer channels, so tokens stashed by any window can be
    // fetched. With automation, the view lookup holds a watch rather than this, so it answers null
    // once the app is gone.
    void create_context() {
        m_web_context = GRef<WebKitWebContext>::adopt(webkit_web_context_new());
        WebKitWebContext* ctx = m_web_context.get();
        webkit_web_context_set_sandbox_enabled(ctx, TRUE);
        webkit_web_context_set_cache_model(ctx, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
        gtk::serve_app_scheme(ctx, *m_context.assets, m_channels);
#ifdef QUILLANE_AUTOMATION
        if (m_automation)
            m_automation_started =
                gtk::allow_automation(ctx, m_context.package.name, [app = m_life.watch()]() -> WebKitWebView* {
                    GtkApp* self = app.get();
                    auto* w = self ? self->active_window() : nullptr;
                    return w ? w->web_view() : nullptr;
                });
#endif
    }

    // Every window's callbacks lead back to this app. A page load in any window clears the whole
    // answer-channel table, shared by all windows, and forgets that window's label in the event
    // bus. A resize emits wire::kWindowResized to that window only, e.g.
    // {"width":800,"height":600}.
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
                    [this](gtk::WebWindow& w, const MessageOrigin& origin, std::string_view message,
                           Responder respond) { m_bridge.handle(*this, w, origin, message, std::move(respond)); },
                .on_page_load =
                    [this](gtk::WebWindow& w) {
                        m_events.forget_webview(w.label());
                        m_channels->clear();
                    },
                .is_allowed_navigation = [](std::string_view url) { return is_app_url(url); },
                .stash_bytes = [channels = m_channels](Bytes content) { return channels->stash(std::move(content)); },
                .on_file_drag = [this](const std::string& label, std::string_view event,
                                       const Json& payload) { (void)emit_to(label, event, payload); },
                .on_resized =
                    [this](gtk::WebWindow& w, int width, int height) {
                        m_events.emit_to(w.label(), wire::kWindowResized, {{"width", width}, {"height", height}},
                                         script_sink());
                    },
            });
        // The close watch lives as long as the app; a second window with the same label replaces
        // the first in the map.
        m_close_watches.push_back(m_close_requests.watch(window->gtk_window(), config.label));
        m_windows.insert_or_assign(config.label, std::move(window));
    }

    AppContext m_context;
    SharedValues m_shared;
    StartHook m_on_start;
    EventBus m_events;
    Bridge m_bridge;
    AppEventHandler m_on_event;
    std::vector<std::function<void(RunningApp&, const std::string&)>> m_menu_handlers;
    // std::less<> lets find look up a string_view label without building a string.
    std::map<std::string, std::unique_ptr<gtk::WebWindow>, std::less<>> m_windows;
    // After the windows it looks up, so it goes first.
    gtk::CloseRequests m_close_requests;
    std::vector<GRef<GFile>> m_launch_files;
    // Shared with the asset scheme, which the web context holds.
    std::shared_ptr<gtk::AnswerChannels> m_channels = std::make_shared<gtk::AnswerChannels>();
    GRef<WebKitWebContext> m_web_context;
    std::vector<gtk::SignalConnection> m_menu_actions;
    std::vector<gtk::SignalConnection> m_close_watches;
    gtk::SignalConnection m_automation_started;
    // Set in run; null before, so the menu and window methods expect run to have started.
    GApplication* m_app = nullptr;
    // Guards ensure_ready so the web context, windows and start hook are made once.
    bool m_ready = false;
    bool m_automation = false;
    // Last: deferred callbacks find the app gone before any member is.
    gtk::LifeGuard<GtkApp> m_life{this};
};

}  // namespace

// Appends; the factories are called in the order added, when the app is built.
Builder& Builder::add_service(ServiceFactory factory) {
    m_services.push_back(std::move(factory));
    return *this;
}

// Each of these setters replaces what an earlier call set.
Builder& Builder::handle_commands(CommandHandler handler) {
    m_commands = std::move(handler);
    return *this;
}

Builder& Builder::close_guard(CloseGuard guard) {
    m_close_guard = std::move(guard);
    return *this;
}

Builder& Builder::on_start(StartHook hook) {
    m_on_start = std::move(hook);
    return *this;
}

// Fails for a missing identifier, page or permission check before anything is created. The
// builder's contents are moved into the app.
Result<std::unique_ptr<Application>> Builder::build(AppContext context) {
    if (context.config.identifier.empty()) return fail("the configuration names no identifier");
    if (!context.assets) return fail("the configuration carries no page");
    if (!context.permission_check) return fail("the configuration carries no permission list");
    // Before the services, which may start threads, and before WebKit reads it.
    gtk::choose_web_renderer(gtk::graphics_host());
    return std::make_unique<GtkApp>(std::move(context), std::move(m_shared), std::move(m_commands),
                                    std::move(m_on_start), std::move(m_close_guard), std::move(m_services));
}

}  // namespace quillane::platform
