/*
 * Each reader looks the key up with find, then gives one of three results: the value converted, a
 * missing-key error, or a wrong-type error that names what was expected and, through describe,
 * what came. Both errors are framed by error_text, so every message has the same shape. When args
 * is not a JSON object, find sees no keys at all, so every required reader reports its key as
 * missing and every optional reader gives no value.
 */
#include "args.hpp"

namespace quillane::args {

// For command "open", key "path" and reason "expected a string, found null", the text is: invalid
// args `path` for command `open`: expected a string, found null.
std::string error_text(std::string_view command, std::string_view key, std::string_view reason) {
    std::string text = "invalid args `";
    text += key;
    text += "` for command `";
    text += command;
    text += "`: ";
    text += reason;
    return text;
}

std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return "null";
        case Json::value_t::boolean:
            return "a boolean";
        case Json::value_t::string:
            return "a string";
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return "a number";
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        default:
            return "an unsupported value";
    }
}

namespace {

const Json* find(const Json& args, std::string_view key) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

std::unexpected<Error> missing(std::string_view command, std::string_view key) {
    // The reason repeats the command and key, so for "open" and "path" the full text reads:
    // invalid args `path` for command `open`: command open missing required key path.
    return fail(
        error_text(command, key, "command " + std::string(command) + " missing required key " + std::string(key)));
}

std::unexpected<Error> wrong(std::string_view command, std::string_view key, const Json& got,
                             std::string_view expected) {
    return fail(error_text(command, key, "expected " + std::string(expected) + ", found " + describe(got)));
}

}  // namespace

Result<std::optional<double>> optional_number(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = find(args, key);
    // A JSON null counts as an absent key, so the page may pass null to leave the number unset.
    if (!value || value->is_null()) return std::optional<double>{};
    if (!value->is_number()) return wrong(command, key, *value, "a number");
    return std::optional<double>{value->get<double>()};
}

Result<bool> required_bool(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = find(args, key);
    // A present null is not missing here: it reaches the type check and reads "expected a boolean,
    // found null".
    if (!value) return missing(command, key);
    if (!value->is_boolean()) return wrong(command, key, *value, "a boolean");
    return value->get<bool>();
}

Result<std::string> required_string(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = find(args, key);
    if (!value) return missing(command, key);
    if (!value->is_string()) return wrong(command, key, *value, "a string");
    return value->get<std::string>();
}

Result<std::optional<std::string>> optional_string(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = find(args, key);
    if (!value || value->is_null()) return std::optional<std::string>{};
    if (!value->is_string()) return wrong(command, key, *value, "a string");
    return std::optional<std::string>{value->get<std::string>()};
}

Result<std::int64_t> required_integer(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = find(args, key);
    if (!value) return missing(command, key);
    // Only integral JSON numbers pass, so a value parsed as 3.0 is a float and is rejected.
    if (!value->is_number_integer()) return wrong(command, key, *value, "an integer");
    return value->get<std::int64_t>();
}

Result<Json> required_value(const Json& args, std::string_view key, std::string_view command) {
    const Json* value = find(args, key);
    if (!value) return missing(command, key);
    return *value;
}

}  // namespace quillane::args
