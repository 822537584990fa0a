#pragma once

#include "platform/core/result.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The page's files, compiled into the executable Brotli-compressed, and the
// rules by which the web view's requests are answered from them. Everything
// here is pure and thread-safe: the table is immutable and every request
// decompresses into its own buffer.
namespace quillane::assets {

struct Entry {
    std::string_view key;  // "/" + path inside the page build's output, compared with case
    std::span<const std::uint8_t> compressed;
};

// Generated tables fill this (see tools/embed); tests build their own.
struct AssetTable {
    std::span<const Entry> entries;
    // Constant-time lookup of exactly `key`; nullptr when absent.
    const Entry* (*find)(std::string_view key);
    // "'sha256-<base64>'" of the main script and of the database-layer chunk.
    std::string_view main_script_digest, db_script_digest;
    std::span<const std::uint8_t> window_icon_rgba;  // 32x32, 8-bit RGBA, rows from the top
};

struct Asset {
    std::string key;  // the entry that answered, after fallbacks
    std::string mime_type;
    std::vector<std::uint8_t> bytes;
};

// `uri_path_and_more` is everything after the host ("/index.html?x=1#top",
// or ""). Query and fragment are dropped, one trailing "/" removed, the rest
// percent-decoded; a missing key is retried with ".html", with
// "/index.html", then as "/index.html". An entry that does not decompress
// counts as missing. Fails only when even "/index.html" cannot be served.
Result<Asset> resolve(const AssetTable& table, std::string_view uri_path_and_more);

// The bytes' signature decides where it shows one (never for ".svg"), else
// the requested path's extension; "text/html" for an unknown extension.
std::string mime_type_for(std::string_view requested_path, std::span<const std::uint8_t> bytes);

// Sent with every served resource.
std::string_view content_security_policy();

// Percent-decodes `text` and reads the bytes as UTF-8, each maximal invalid
// subsequence becoming U+FFFD. A "%" not followed by two hex digits stays.
std::string percent_decode_lossy(std::string_view text);

// Decompresses one Brotli stream; fails on corrupt or truncated data.
Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed);

// The table generated from the page build. Defined only by the generated
// library (quillane_embed_assets in cmake/EmbedAssets.cmake), so link one.
const AssetTable& embedded();

}  // namespace quillane::assets
