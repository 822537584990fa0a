#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quillane {

// What a window's next print is for: paper, or a PDF file made through the
// print dialog's file printer. A job that names its document prints under
// that name (the job's title, and the PDF's).
struct PrintJob {
    enum class Output { Printer, PdfFile };
    Output output = Output::Printer;
    std::string document_name;  // empty: the page's own title
};

// Where Save as PDF proposes to write: a folder and a file name without its
// extension (the dialog adds the one of the format chosen there).
struct PdfDestination {
    std::string folder;
    std::string basename;
    bool operator==(const PdfDestination&) const = default;
};

// The document's name without its extension, in the desktop's Documents
// folder, or in `home` when the desktop names none (`documents_folder` is
// given only when it exists). A name that cannot be a file name is made into
// one.
PdfDestination pdf_destination(std::string_view document_name, const std::optional<std::string>& documents_folder,
                               const std::string& home);

}  // namespace quillane
