// The least a GTK 3 + WebKit2GTK 4.1 reader needs: one window, one web view, a
// custom scheme serving the page and one script message handler with reply.
// The program's figures are set beside this window's, measured the same way in
// the same run.
//
//   quillane_baseline_window [--sandbox] [--page DIR] [--automation]
//
//   (no options)  a one-line page whose script posts one message on load
//   --sandbox     the web process runs in WebKit's sandbox, as the program's does
//   --page DIR    serves the files of DIR instead (e.g. the program's built page),
//                 to tell the page's share of start-up from the native shell's
//   --automation  accepts a WebDriver session, for the page-side benchmarks
//
// The message handler answers what the page-side benchmarks send: a read of
// "plugin:fs|read_text_file" as the program answers bytes, a one-time channel
// {"ok":true,"channel":...} that the page fetches from the scheme; anything
// else at once with the envelope {"ok":true,"value":null}. It is the floor of a
// bridge call: WebKit's round trip and nothing else.
//
// It renders as the program does on the same machine: where GL comes from
// Mesa's software rasteriser, without GL compositing and without the DMA-BUF
// renderer (the program's own choice, compiled in from graphics.cpp).
#include "platform/gtk/graphics.hpp"

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr const char* kOneLinePage =
    "<!doctype "
    "html><script>window.webkit.messageHandlers.quillane.postMessage('{\"cmd\":\"ready\",\"args\":{}}')</script>";
constexpr const char* kNullEnvelope = R"({"ok":true,"value":null})";

struct Options {
    bool sandbox = false;
    bool automation = false;
    std::string page_dir;
};

struct Window {
    Options options;
    WebKitWebView* view = nullptr;
    std::string channel_file;  // the file that the next channel fetch answers
};

constexpr std::string_view kChannelPath = "/__quillane/channel/";

const char* mime_of(const std::string& path) {
    auto ends = [&](const char* suffix) {
        const std::size_t n = std::strlen(suffix);
        return path.size() >= n && path.compare(path.size() - n, n, suffix) == 0;
    };
    if (ends(".html")) return "text/html";
    if (ends(".js")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".woff2")) return "font/woff2";
    if (ends(".woff")) return "font/woff";
    return "application/octet-stream";
}

bool read_file(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
    auto* window = static_cast<Window*>(data);
    std::string body;
    const char* mime = "text/html";
    if (std::string_view(webkit_uri_scheme_request_get_path(request)).starts_with(kChannelPath)) {
        read_file(window->channel_file, body);
        mime = "application/octet-stream";
    } else if (window->options.page_dir.empty()) {
        body = kOneLinePage;
    } else {
        std::string path = webkit_uri_scheme_request_get_path(request);
        if (path.empty() || path == "/") path = "/index.html";
        if (!read_file(window->options.page_dir + path, body)) {
            GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
            webkit_uri_scheme_request_finish_error(request, error);
            g_error_free(error);
            return;
        }
        mime = mime_of(path);
    }
    GBytes* bytes = g_bytes_new(body.data(), body.size());
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(body.size()), mime);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

JSCValue* answer(Window& window, JSCContext* context, const std::string& message) {
    const auto call = nlohmann::json::parse(message, nullptr, false);
    if (call.is_object() && call.value("cmd", "") == "plugin:fs|read_text_file") {
        window.channel_file = call["args"].value("path", "");
        return jsc_value_new_string(context, R"({"ok":true,"channel":"1"})");
    }
    return jsc_value_new_string(context, kNullEnvelope);
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    gchar* text = jsc_value_to_string(value);
    JSCValue* result = answer(*static_cast<Window*>(data), jsc_value_get_context(value), text);
    g_free(text);
    webkit_script_message_reply_return_value(reply, result);
    g_object_unref(result);
    return TRUE;
}

WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) { return static_cast<Window*>(data)->view; }

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quillane-baseline");
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), data);
}

}  // namespace

int main(int argc, char** argv) {
    // Before any thread or WebKit starts, as in the program.
    const quillane::gtk::GraphicsHost host = quillane::gtk::graphics_host();
    quillane::gtk::choose_web_renderer(host);
    gtk_init(&argc, &argv);
    static Window window;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word == "--sandbox") window.options.sandbox = true;
        else if (word == "--automation") window.options.automation = true;
        else if (word == "--page" && i + 1 < argc) window.options.page_dir = argv[++i];
        else {
            std::fprintf(stderr, "unknown option: %s\n", word.c_str());
            return 2;
        }
    }

    WebKitWebContext* context = webkit_web_context_new();
    webkit_web_context_set_sandbox_enabled(context, window.options.sandbox);
    webkit_web_context_register_uri_scheme(context, "quillane", serve, &window, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "quillane");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "quillane");
    if (window.options.automation) {
        webkit_web_context_set_automation_allowed(context, TRUE);
        g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &window);
    }

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler_with_reply(content, "quillane", nullptr);
    g_signal_connect(content, "script-message-with-reply-received::quillane", G_CALLBACK(on_message), &window);

    WebKitSettings* settings = webkit_settings_new();
    if (quillane::gtk::gl_renders_in_software(host))
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    window.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                               content, "settings", settings, "is-controlled-by-automation",
                                               window.options.automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);  // the view holds both from here on
    g_object_unref(context);
    GtkWidget* top = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(top), 1200, 600);
    g_signal_connect(top, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    gtk_container_add(GTK_CONTAINER(top), GTK_WIDGET(window.view));
    gtk_widget_show_all(top);
    webkit_web_view_load_uri(window.view, "quillane://localhost/index.html");
    gtk_main();
    return 0;
}
