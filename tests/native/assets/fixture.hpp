/*
 * Shared helpers for the asset tests: fixture and icon folders taken from build-defined macros,
 * reading a whole file as bytes, and turning text into bytes. A file that cannot be opened reads
 * as an empty vector.
 */
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace quillane::assets::testing {

inline const std::filesystem::path kFixtureDist = QUILLANE_FIXTURE_DIST;
inline const std::filesystem::path kIconDir = QUILLANE_ICON_DIR;

inline std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace quillane::assets::testing
