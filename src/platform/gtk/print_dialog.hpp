#pragma once

#include "gobject.hpp"
#include "platform/app/print_job.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace quillane::gtk {

// The dialog's starting choices for `job`: for a PDF, the file printer with
// the PDF format and the file named after the document in the Documents
// folder; none of its own (the dialog's usual ones) for paper.
GRef<GtkPrintSettings> print_settings_for(const PrintJob& job);

// Shows the print dialog for the page of `view` over `parent`, set up for
// `job`, and prints what the user confirms. While the job runs the page's
// title is the document's name, which WebKit gives the job and the PDF.
// In a test build (`automation`) with QUILLANE_TEST_PRINT set, the settings
// are written to standard output instead and a PDF job prints without the
// dialog, so that a test can look at the file.
void run_print(WebKitWebView* view, GtkWindow* parent, const PrintJob& job, bool automation);

}  // namespace quillane::gtk
