#include "dialog_service.hpp"

#include "gobject.hpp"
#include "platform/core/args.hpp"
#include "web_window.hpp"

#include <gtk/gtk.h>

#include <memory>

namespace quillane::platform {

namespace {

GtkWindow* parent_of(AppHandle& app, const Caller& caller) {
    auto* w = dynamic_cast<gtk::WebWindow*>(app.window(caller.window_label));
    return w ? w->gtk_window() : nullptr;
}

class DialogService final : public Service {
public:
    DialogService(AppHandle& app, std::string app_name) : m_app(app), m_app_name(std::move(app_name)) {}
    std::string_view name() const override { return "dialog"; }

    void invoke(Invocation call) override {
        if (call.command == "message") return message(std::move(call));
        if (call.command == "open") return open(std::move(call));
        call.respond.reject("command plugin:dialog|" + call.command + " not found");
    }

private:
    void message(Invocation call) {
        auto text = args::required_string(call.args, "message", call.command);
        if (!text) return call.respond.reject(text.error().message);
        auto title = args::optional_string(call.args, "title", call.command);
        if (!title) return call.respond.reject(title.error().message);
        GtkWindow* parent = parent_of(m_app, call.caller);
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                                   GTK_BUTTONS_OK, "%s", text->c_str());
        gtk_window_set_title(GTK_WINDOW(dialog), title->value_or(m_app_name).c_str());
        gtk_window_set_modal(GTK_WINDOW(dialog), parent != nullptr);
        gtk::connect<void(GtkDialog*, gint)>(dialog, "response",
                                             [](GtkDialog* d, gint) { gtk_widget_destroy(GTK_WIDGET(d)); });
        gtk_widget_show(dialog);
        call.respond.resolve(nullptr);
    }

    void open(Invocation call) {
        const bool directory = call.args.value("directory", false);
        const bool multiple = call.args.value("multiple", false);
        auto title = args::optional_string(call.args, "title", call.command);
        if (!title) return call.respond.reject(title.error().message);
        // The chooser lives until its answer: the response handler lets go of
        // the one reference.
        auto owner = std::make_shared<gtk::GRef<GtkFileChooserNative>>(
            gtk::GRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
                title->value_or(directory ? "Choose a folder" : "Choose files").c_str(), parent_of(m_app, call.caller),
                directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr)));
        GtkFileChooserNative* chooser = owner->get();
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), multiple);
        if (auto start = call.args.value("defaultPath", std::string()); !start.empty())
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), start.c_str());

        auto respond = std::make_shared<Responder>(std::move(call.respond));
        gtk::connect<void(GtkNativeDialog*, gint)>(
            chooser, "response", [respond, multiple, owner](GtkNativeDialog* dialog, gint response) {
                if (response != GTK_RESPONSE_ACCEPT) {
                    // Cancelling is an answer, not an error.
                    respond->resolve(nullptr);
                } else if (multiple) {
                    Json paths = Json::array();
                    const gtk::OwnedStringList files(gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog)));
                    for (GSList* l = files.get(); l; l = l->next) paths.push_back(static_cast<char*>(l->data));
                    respond->resolve(std::move(paths));
                } else {
                    const gtk::OwnedChars path(gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog)));
                    respond->resolve(path ? Json(path.get()) : Json(nullptr));
                }
                const auto done = std::move(*owner);
            });
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
    }

    AppHandle& m_app;
    std::string m_app_name;
};

class OpenerService final : public Service {
public:
    std::string_view name() const override { return "opener"; }

    void invoke(Invocation call) override {
        if (call.command != "open_url") return call.respond.reject("command plugin:opener|" + call.command + " not found");
        auto url = args::required_string(call.args, "url", call.command);
        if (!url) return call.respond.reject(url.error().message);
        const gtk::OwnedChars scheme(g_uri_parse_scheme(url->c_str()));
        const std::string s = scheme ? scheme.get() : "";
        if (s != "http" && s != "https" && s != "mailto" && s != "tel")
            return call.respond.reject("Not allowed to open url " + *url);
        gtk::OwnedError error;
        if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, error.out()))
            return call.respond.reject(error ? error.get()->message : "the link could not be opened");
        call.respond.resolve(nullptr);
    }
};

}  // namespace

std::unique_ptr<Service> make_dialog_service(const ServiceEnv& env, std::string app_name) {
    return std::make_unique<DialogService>(env.app, std::move(app_name));
}

std::unique_ptr<Service> make_opener_service(const ServiceEnv&) { return std::make_unique<OpenerService>(); }

}  // namespace quillane::platform
