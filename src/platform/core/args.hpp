#pragma once

#include "json.hpp"
#include "result.hpp"

#include <optional>
#include <string>
#include <string_view>

// Reading a command's arguments from the JSON object of a bridge call. Every
// failure names the key and the command, so the page sees what it got wrong.
namespace quillane::args {

std::string error_text(std::string_view command, std::string_view key, std::string_view reason);

// Missing or null gives no value; any JSON number gives its value.
Result<std::optional<double>> optional_number(const Json& args, std::string_view key, std::string_view command);
// true or false; missing, null and anything else are errors.
Result<bool> required_bool(const Json& args, std::string_view key, std::string_view command);
Result<std::string> required_string(const Json& args, std::string_view key, std::string_view command);
Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key, std::string_view command);
Result<std::int64_t> required_integer(const Json& args, std::string_view key, std::string_view command);
// Any JSON value; missing is an error, null is a value.
Result<Json> required_value(const Json& args, std::string_view key, std::string_view command);

// A word for the kind of a JSON value in error texts: "a string", "null", ...
std::string describe(const Json& value);

}  // namespace quillane::args
