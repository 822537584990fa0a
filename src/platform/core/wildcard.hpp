#pragma once

#include <string_view>

namespace quillane {

// Whether `text` as a whole matches `pattern`, where "*" stands for any run of
// characters (also none) and "?" for exactly one; every other character stands
// for itself. There is no escape and no character class.
bool wildcard_matches(std::string_view pattern, std::string_view text);

}  // namespace quillane
