#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillane {

// The local files named by a `text/uri-list` (one URI a line, CR LF or LF,
// "#" lines are comments), as absolute paths in the list's order. Only
// "file:" URIs on this machine count: no host, "localhost" or `host_name`
// (compared without regard to case). A URI is skipped when it is of another
// scheme or host, has a query or fragment, is badly escaped, or decodes to a
// NUL, an escaped "/" or text that is not UTF-8.
std::vector<std::string> local_paths_from_uri_list(std::string_view list, std::string_view host_name);

}  // namespace quillane
