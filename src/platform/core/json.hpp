#pragma once

#include <nlohmann/json.hpp>

namespace quillane {
// Objects keep their keys in insertion order: SQL rows reach the page keyed by
// column in the order of the query.
using Json = nlohmann::ordered_json;
}  // namespace quillane
