#pragma once

#include "platform/core/result.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The build-time half of the asset table: reads the page build's output,
// compresses it and writes the C++ source that carries it (see main.cpp).
namespace quillane::embed {

struct SourceFile {
    std::string key;  // "/" + path relative to the dist folder, "/" separators
    std::vector<std::uint8_t> bytes;
};

// Every regular file under `dist`, sorted by key so that the output does not
// depend on the order in which the file system lists them.
Result<std::vector<SourceFile>> collect_dist(const std::filesystem::path& dist);

// Minimal perfect hash over `keys` (distinct): `seeds[b]` for each bucket and
// the slot every key lands on (a permutation of 0..n-1), as looked up by
// assets::perfect_slot.
struct PerfectHash {
    std::vector<std::uint32_t> seeds;
    std::vector<std::uint32_t> slot_of_key;
};
Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys);

// "'sha256-<base64>'", a hash source of a Content Security Policy.
std::string csp_hash_source(std::span<const std::uint8_t> bytes);

// The keys of the two scripts whose digests the table carries: the module
// script that /index.html names, and the one "assets/db-*.js" chunk.
struct ScriptKeys {
    std::string main_script;
    std::string db_script;
};
Result<ScriptKeys> find_scripts(std::span<const SourceFile> files);

// The 32x32 PNG as 4,096 bytes of RGBA, rows from the top.
Result<std::vector<std::uint8_t>> decode_icon(const std::filesystem::path& png);

Result<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> bytes, int quality);

// The whole generated translation unit.
Result<std::string> generate(const std::filesystem::path& dist, const std::filesystem::path& icon, int quality);

}  // namespace quillane::embed
