/*
 * Prepares and runs WebKit's print dialog for a PrintJob. print_settings_for presets a PDF job
 * onto GTK's file printer, with the folder, base name and URI taken from pdf_destination.
 * run_print renames the page to the document's name and puts the old title back when the operation
 * finishes or never starts. The operation is held through a shared pointer that its own finished
 * handler captures and empties.
 */
#include "print_dialog.hpp"

#include "platform/core/json.hpp"

#include <glib/gi18n.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace quillane::gtk {

namespace {

std::optional<std::string> documents_folder() {
    const gchar* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    // With no usable Documents folder, the choice is left to pdf_destination, which also gets the
    // home folder.
    if (!folder || !g_file_test(folder, G_FILE_TEST_IS_DIR)) return std::nullopt;
    return std::string(folder);
}

void set_page_title(WebKitWebView* view, const std::string& title) {
    const std::string script =
        "document.title = " + Json(title).dump(-1, ' ', false, Json::error_handler_t::replace) + ";";
    // No callback is passed, so the result of the script and any error it raises are ignored.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

#ifdef QUILLANE_AUTOMATION
Json settings_text(GtkPrintSettings* settings) {
    Json out = Json::object();
    if (!settings) return out;
    gtk_print_settings_foreach(
        settings, [](const gchar* key, const gchar* value, gpointer data) { (*static_cast<Json*>(data))[key] = value; },
        &out);
    return out;
}
#endif

}  // namespace

GRef<GtkPrintSettings> print_settings_for(const PrintJob& job) {
    // A paper job gets null settings, which leaves the dialog on its usual choices.
    if (job.output != PrintJob::Output::PdfFile) return {};
    auto settings = GRef<GtkPrintSettings>::adopt(gtk_print_settings_new());
    // The file printer goes by GTK's own (translated) name for it.
    gtk_print_settings_set_printer(settings.get(), g_dgettext("gtk30", "Print to File"));
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    const auto destination = pdf_destination(job.document_name, documents_folder(), g_get_home_dir());
    // If the conversion fails, the output folder is left unset and the dialog keeps its own.
    const OwnedChars folder_uri(g_filename_to_uri(destination.folder.c_str(), nullptr, nullptr));
    if (folder_uri) gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_DIR, folder_uri.get());
    // Without its extension: the dialog adds the one of the format chosen.
    gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_BASENAME, destination.basename.c_str());
    // The dialog's file field shows the whole file, which it reads from here.
    const std::string file = destination.folder + "/" + destination.basename + ".pdf";
    const OwnedChars file_uri(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    if (file_uri) gtk_print_settings_set(settings.get(), GTK_PRINT_SETTINGS_OUTPUT_URI, file_uri.get());
    return settings;
}

void run_print(WebKitWebView* view, GtkWindow* parent, const PrintJob& job, bool automation) {
    const auto settings = print_settings_for(job);
    const gchar* title = webkit_web_view_get_title(view);
    const std::string page_title = title ? title : "";
    // The page is renamed only when the job has a name that differs from the current title; only
    // then does restore set the title back.
    const bool renamed = !job.document_name.empty() && job.document_name != page_title;
    if (renamed) set_page_title(view, job.document_name);
    // Puts the page's own title back once the job is over (or was never started).
    auto restore = [renamed, page_title, page = GRef<WebKitWebView>::retain(view)] {
        if (renamed) set_page_title(page.get(), page_title);
    };

    // A started print job outlives the dialog: the operation keeps itself
    // until it reports that it has finished.
    auto op = std::make_shared<GRef<WebKitPrintOperation>>(
        GRef<WebKitPrintOperation>::adopt(webkit_print_operation_new(view)));
    if (settings) webkit_print_operation_set_print_settings(op->get(), settings.get());
    // The handler captures op itself; the connection lasts as long as the operation does.
    connect<void(WebKitPrintOperation*)>(op->get(), "finished", [op, restore](WebKitPrintOperation*) {
        restore();
        // Moving the ref out of the shared holder releases the operation when the handler ends,
        // which breaks the cycle between the operation and its handler.
        const auto done = std::move(*op);
    }).keep_for_instance_life();

#ifdef QUILLANE_AUTOMATION
    if (automation && std::getenv("QUILLANE_TEST_PRINT")) {
        const std::string line = "🔧 Test print settings: " + settings_text(settings.get()).dump() + "\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
        if (job.output == PrintJob::Output::PdfFile) {
            // This prints a PDF with the preset settings and shows no dialog; finished then
            // restores the title.
            webkit_print_operation_print(op->get());
        } else {
            restore();
            *op = {};
        }
        return;
    }
#else
    (void)automation;
#endif
    // This blocks until the user answers the dialog.
    const auto response = webkit_print_operation_run_dialog(op->get(), parent);
    // On any answer other than Print, the title is restored and the shared reference is cleared
    // here.
    if (response != WEBKIT_PRINT_OPERATION_RESPONSE_PRINT) {
        restore();
        *op = {};
    }
}

}  // namespace quillane::gtk
