#pragma once

#include <expected>
#include <string>
#include <utility>

namespace quillane {

// The one error model of the native code: a failure carries the text that
// reaches the user or the page unchanged.
struct Error {
    std::string message;
};

template <class T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> fail(std::string message) { return std::unexpected(Error{std::move(message)}); }

}  // namespace quillane
