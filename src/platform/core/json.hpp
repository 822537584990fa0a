#pragma once

#include <nlohmann/json.hpp>

namespace quillane {
using Json = nlohmann::json;
}
