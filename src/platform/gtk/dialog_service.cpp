/*
 * Serves two page-facing commands sets for the GTK build. DialogService routes "message" and
 * "open". A message is validated, shown as a non-blocking info box over the caller's window, and
 * resolved at once. An open request is validated into a FileChoice, used to set up a native file
 * chooser with case-insensitive filters, and resolved later from the chooser's response with the
 * local paths chosen. Test builds under automation may take that answer from a file instead.
 * OpenerService accepts only open_url and hands http, https, mailto and tel links to the desktop's
 * default handler.
 */
#include "dialog_service.hpp"

#include "gobject.hpp"
#include "platform/core/args.hpp"
#include "platform/core/handle.hpp"
#include "platform/core/utf8.hpp"
#include "web_window.hpp"
#include "web_windows.hpp"

#include <gtk/gtk.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>

namespace quillane::platform {

namespace {

// Null when the caller's label matches no window; the dialogs are then shown without a parent.
GtkWindow* parent_of(gtk::WebWindows& windows, const Caller& caller) {
    auto* w = windows.find(caller.window_label);
    return w ? w->gtk_window() : nullptr;
}

Result<bool> optional_bool(const Json& args, std::string_view key, std::string_view command) {
    auto found = args.find(key);
    // A missing key and null both mean false. Any other non-boolean, for example "yes", is
    // rejected with the command and key named.
    if (found == args.end() || found->is_null()) return false;
    if (!found->is_boolean())
        return fail(args::error_text(command, key, "expected a boolean, found " + args::describe(*found)));
    return found->get<bool>();
}

struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot; "*" for any file
};

// What the page asks the file chooser for.
struct FileChoice {
    bool directory = false;
    bool multiple = false;
    std::optional<std::string> title;
    std::optional<std::string> start_folder;
    std::vector<FileFilter> filters;
};

Result<std::vector<FileFilter>> read_filters(const Json& args, std::string_view command) {
    std::vector<FileFilter> filters;
    auto found = args.find("filters");
    // With no filters, the list is empty, nothing is added to the chooser, and it shows every
    // file.
    if (found == args.end() || found->is_null()) return filters;
    auto wrong = [&](std::string_view what) { return fail(args::error_text(command, "filters", what)); };
    if (!found->is_array()) return wrong("expected an array, found " + args::describe(*found));
    for (const Json& entry : *found) {
        // The whole shape is checked first, so the const operator[] lookups below only ever reach
        // keys that are present.
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            !entry.contains("extensions") || !entry["extensions"].is_array())
            return wrong("each filter is {name: string, extensions: string[]}");
        FileFilter filter{entry["name"].get<std::string>(), {}};
        for (const Json& ext : entry["extensions"]) {
            if (!ext.is_string()) return wrong("an extension is " + args::describe(ext) + ", not a string");
            std::string text = ext.get<std::string>();
            // For example, ".md" becomes "md", while "*.md" is rejected below. Only one leading
            // dot is dropped.
            if (text.starts_with('.')) text.erase(0, 1);
            // Extensions become glob patterns: only a lone "*" may be one.
            if (text.empty() || (text != "*" && text.find_first_of("*?[]\\/") != std::string::npos))
                return wrong("unusable extension \"" + ext.get<std::string>() + "\"");
            filter.extensions.push_back(std::move(text));
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

Result<FileChoice> read_file_choice(const Json& args, std::string_view command) {
    FileChoice choice;
    auto directory = optional_bool(args, "directory", command);
    // Each helper's error is passed on unchanged. The first bad key wins, in the order directory,
    // multiple, title, defaultPath, filters.
    if (!directory) return std::unexpected(directory.error());
    auto multiple = optional_bool(args, "multiple", command);
    if (!multiple) return std::unexpected(multiple.error());
    auto title = args::optional_string(args, "title", command);
    if (!title) return std::unexpected(title.error());
    auto start = args::optional_string(args, "defaultPath", command);
    if (!start) return std::unexpected(start.error());
    auto filters = read_filters(args, command);
    if (!filters) return std::unexpected(filters.error());
    choice.directory = *directory;
    choice.multiple = *multiple;
    choice.title = std::move(*title);
    choice.start_folder = std::move(*start);
    choice.filters = std::move(*filters);
    return choice;
}

// "*.md" matching "README.MD" too: GTK 3 compares patterns by case.
std::string any_case_pattern(const std::string& extension) {
    // A lone "*" stays bare so it matches every name, including names without a dot.
    if (extension == "*") return "*";
    std::string pattern = "*.";
    for (unsigned char c : extension) {
        // Each letter becomes a two-case bracket. For example, "mp3" becomes "*.[mM][pP]3", with
        // the digit copied as it is. The unsigned char keeps isalpha defined for bytes above 127.
        if (std::isalpha(c)) {
            pattern += '[';
            pattern += static_cast<char>(std::tolower(c));
            pattern += static_cast<char>(std::toupper(c));
            pattern += ']';
        } else {
            pattern += static_cast<char>(c);
        }
    }
    return pattern;
}

// The chooser's answer as the page gets it: absolute local paths only (others
// cannot be read through the bridge), an array when several were allowed,
// else the one path; null when nothing usable was chosen.
Json choice_answer(const std::vector<std::string>& chosen, bool multiple) {
    Json paths = Json::array();
    for (const auto& path : chosen)
        if (path.starts_with('/') && is_valid_utf8(path)) paths.push_back(path);
    if (paths.empty()) return nullptr;
    // For the single path "/a", this returns "/a" when multiple is false and ["/a"] when it is
    // true. With multiple false and several paths, only the first is returned.
    return multiple ? paths : paths.front();
}

#ifdef QUILLANE_AUTOMATION
// End-to-end tests cannot click through a system dialog: in a test build whose
// page is driven by WebDriver, the file named by QUILLANE_TEST_FILE_CHOOSER
// stands in for the user's choice. It holds JSON: null (cancelled) or an
// array of paths. It is read at every call, so a test may change it between
// calls; each request is logged so the test can see what was asked.
std::optional<Json> automation_choice(gtk::WebWindows& windows, const Caller& caller, const Json& request) {
    auto* w = windows.find(caller.window_label);
    const char* answer_file = std::getenv("QUILLANE_TEST_FILE_CHOOSER");
    // Returning nullopt falls back to the real chooser. That happens when the variable is unset,
    // the window or its view is missing, or the view is not under automation.
    if (!answer_file || !w || !w->web_view() || !webkit_web_view_is_controlled_by_automation(w->web_view()))
        return std::nullopt;
    std::ifstream in(answer_file);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Parsing without exceptions: bad JSON, or the empty text of an unreadable file, gives a
    // discarded value, which open rejects.
    Json answer = Json::parse(text, nullptr, false);
    const std::string line =
        "🔧 Test file chooser asked for " + request.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    std::fputs(line.c_str(), stdout);
    std::fflush(stdout);
    return answer;
}
#endif

std::vector<std::string> chosen_paths(GtkFileChooser* chooser) {
    std::vector<std::string> paths;
    // Files that have no local path give a null path and are skipped.
    const OwnedObjectList files(gtk_file_chooser_get_files(chooser));
    for (GSList* l = files.get(); l; l = l->next) {
        const OwnedChars path(g_file_get_path(G_FILE(l->data)));
        if (path) paths.emplace_back(path.get());
    }
    return paths;
}

class DialogService final : public Service {
public:
    DialogService(gtk::WebWindows& windows, std::string app_name)
        : m_windows(windows), m_app_name(std::move(app_name)) {}
    std::string_view name() const override { return "dialog"; }

    void invoke(Invocation call) override {
        // Each handler returns void, so return ends the dispatch after the first match.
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
        GtkWindow* parent = parent_of(m_windows, call.caller);
        GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_INFO,
                                                   GTK_BUTTONS_OK, "%s", text->c_str());
        // Without a title, the box carries the app's name.
        gtk_window_set_title(GTK_WINDOW(dialog), title->value_or(m_app_name).c_str());
        // The box is modal only when there is a parent window to attach it to.
        gtk_window_set_modal(GTK_WINDOW(dialog), parent != nullptr);
        // The handler owns nothing and ends with the dialog it destroys.
        gtk::connect<void(GtkDialog*, gint)>(dialog, "response", [](GtkDialog* d, gint) {
            gtk_widget_destroy(GTK_WIDGET(d));
        }).keep_for_instance_life();
        gtk_widget_show(dialog);
        // Resolves once the box is shown, not when it is dismissed, so the page never waits on it.
        call.respond.resolve(nullptr);
    }

    void open(Invocation call) {
        auto choice = read_file_choice(call.args, call.command);
        if (!choice) return call.respond.reject(choice.error().message);
#ifdef QUILLANE_AUTOMATION
        if (auto answer = automation_choice(m_windows, call.caller, call.args)) {
            if (answer->is_discarded()) return call.respond.reject("the test file chooser's answer is not JSON");
            std::vector<std::string> paths;
            // A null answer (cancelled), or any other non-array, resolves to null through
            // choice_answer's empty case. Entries that are not strings are skipped.
            if (answer->is_array())
                for (const Json& p : *answer)
                    if (p.is_string()) paths.push_back(p.get<std::string>());
            return call.respond.resolve(choice_answer(paths, choice->multiple));
        }
#endif
        const bool directory = choice->directory;
        GRef<GtkFileChooserNative> chooser = GRef<GtkFileChooserNative>::adopt(gtk_file_chooser_native_new(
            choice->title.value_or(directory ? "Choose a folder" : "Choose files").c_str(),
            parent_of(m_windows, call.caller),
            directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr));
        GtkFileChooser* files = GTK_FILE_CHOOSER(chooser.get());
        gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser.get()), TRUE);
        // Local-only files guarantee that chosen_paths can get a path for each one.
        gtk_file_chooser_set_local_only(files, TRUE);
        gtk_file_chooser_set_select_multiple(files, choice->multiple);
        // An empty defaultPath is ignored, the same as a missing one.
        if (choice->start_folder && !choice->start_folder->empty())
            gtk_file_chooser_set_current_folder(files, choice->start_folder->c_str());
        for (const auto& wanted : choice->filters) {
            // The chooser takes over the floating reference.
            GtkFileFilter* filter = gtk_file_filter_new();
            gtk_file_filter_set_name(filter, wanted.name.c_str());
            for (const auto& ext : wanted.extensions)
                gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
            gtk_file_chooser_add_filter(files, filter);
        }

        // The chooser lives until it answers; the handler then lets it go.
        // Were it to go without answering, the dropped responder rejects.
        struct Pending {
            GRef<GtkFileChooserNative> chooser;
            Responder respond;
            bool multiple;
        };
        // Pending holds its own reference to the chooser, whose handler holds pending. That cycle
        // keeps the chooser alive after open returns and the local chooser reference goes.
        auto pending = std::make_shared<Pending>(Pending{chooser, std::move(call.respond), choice->multiple});
        gtk::connect<void(GtkNativeDialog*,
                          gint)>(chooser.get(), "response", [pending](GtkNativeDialog* dialog, gint response) {
            // Moving the reference into a local drops it when the handler ends, which breaks the
            // cycle so the chooser and its handler can be freed.
            const auto release = std::move(pending->chooser);
            // Cancelling is an answer, not an error.
            if (response != GTK_RESPONSE_ACCEPT) return pending->respond.resolve(nullptr);
            pending->respond.resolve(choice_answer(chosen_paths(GTK_FILE_CHOOSER(dialog)), pending->multiple));
        }).keep_for_instance_life();
        // Showing returns at once; the answer comes later through the response handler.
        gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser.get()));
    }

    gtk::WebWindows& m_windows;
    std::string m_app_name;
};

class OpenerService final : public Service {
public:
    std::string_view name() const override { return "opener"; }

    void invoke(Invocation call) override {
        if (call.command != "open_url")
            return call.respond.reject("command plugin:opener|" + call.command + " not found");
        auto url = args::required_string(call.args, "url", call.command);
        if (!url) return call.respond.reject(url.error().message);
        OwnedChars scheme(g_uri_parse_scheme(url->c_str()));
        const std::string s = scheme ? scheme.get() : "";
        // Only these four schemes pass. For example, a file: link or a string with no scheme is
        // rejected, with the URL in the message.
        if (s != "http" && s != "https" && s != "mailto" && s != "tel")
            return call.respond.reject("Not allowed to open url " + *url);
        OwnedError error;
        if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, error.out()))
            return call.respond.reject(error ? error.get()->message : "no handler for " + *url);
        call.respond.resolve(nullptr);
    }
};

}  // namespace

std::unique_ptr<Service> make_dialog_service(const ServiceEnv& env, std::string app_name) {
    // The service keeps a reference to env.web_windows, so that object must outlive the service.
    return std::make_unique<DialogService>(env.web_windows, std::move(app_name));
}

// The opener needs nothing from the environment.
std::unique_ptr<Service> make_opener_service(const ServiceEnv&) { return std::make_unique<OpenerService>(); }

}  // namespace quillane::platform
