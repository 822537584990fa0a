#include "print_job.hpp"

#include <algorithm>

namespace quillane {

PdfDestination pdf_destination(std::string_view document_name, const std::optional<std::string>& documents_folder,
                               const std::string& home) {
    std::string base(document_name);
    // Names in the library are free text; only a path separator cannot be
    // part of a file's name.
    std::ranges::replace(base, '/', '-');
    // "notes.md" becomes "notes"; a name that is all extension (".md") keeps it.
    if (const auto dot = base.rfind('.'); dot != std::string::npos && dot > 0) base.erase(dot);
    const auto blank = base.find_first_not_of(" \t.") == std::string::npos;
    if (blank) base = "Document";
    return {documents_folder.value_or(home), base};
}

}  // namespace quillane
