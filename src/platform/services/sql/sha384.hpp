/*
 * A SHA-384 digest as 48 raw bytes, and its function.
 */
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace quillane::sql {

using Sha384 = std::array<std::uint8_t, 48>;

Sha384 sha384(std::string_view bytes);

}  // namespace quillane::sql
