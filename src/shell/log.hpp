#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quillane::shell {

// One diagnostic line on standard output, written at once so that it keeps its
// place among the lines of other threads and processes.
void log_line(std::string_view text);

// A list of texts as "[\"a\", \"b\"]", each text quoted with backslash escapes
// for quotes, backslashes and control characters.
std::string debug_list(const std::vector<std::string>& texts);

}  // namespace quillane::shell
