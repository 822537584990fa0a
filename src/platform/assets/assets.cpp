/*
 * Serves embedded, Brotli-compressed files. A request path is stripped of its query and fragment,
 * percent-decoded into valid UTF-8, and tried against the table under a few fallback keys until
 * one entry decompresses. The content type comes from the bytes' signatures first and the
 * requested path's extension second; SVG goes by its extension only. The content security policy
 * for served pages is a fixed string.
 */
#include "platform/assets/assets.hpp"

#include "platform/core/handle.hpp"
#include "platform/core/percent_escape.hpp"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace quillane::assets {
namespace {

using Decoder = Handle<BrotliDecoderState, BrotliDecoderDestroyInstance>;

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Well-formed UTF-8 kept, every maximal subpart of an ill-formed sequence
// replaced by one U+FFFD (the practice Unicode recommends, and browsers use).
std::string utf8_lossy(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    // Reads bytes as unsigned, so comparisons against 0x80 and above hold where char is signed.
    const auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = at(i);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Each lead byte fixes how many continuation bytes follow and the allowed range of the
        // first one; the narrower ranges after E0, ED, F0 and F4 reject overlong forms, surrogates
        // and values past U+10FFFF.
        int trailing = 0;
        unsigned char low = 0x80, high = 0xBF;  // range of the first continuation byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            trailing = 1;
        } else if (lead == 0xE0) {
            trailing = 2, low = 0xA0;
        } else if (lead == 0xED) {
            trailing = 2, high = 0x9F;  // no surrogates
        } else if (lead >= 0xE1 && lead <= 0xEF) {
            trailing = 2;
        } else if (lead == 0xF0) {
            trailing = 3, low = 0x90;
        } else if (lead >= 0xF1 && lead <= 0xF3) {
            trailing = 3;
        } else if (lead == 0xF4) {
            trailing = 3, high = 0x8F;  // nothing beyond U+10FFFF
        } else {
            // Bytes 80 to C1 and F5 to FF cannot start a sequence, and each is replaced on its
            // own.
            out += kReplacement;
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        bool complete = true;
        // The increment resets the range to 80 to BF, because only the first continuation byte has
        // a narrowed range.
        for (int k = 0; k < trailing; ++k, low = 0x80, high = 0xBF) {
            if (end < bytes.size() && at(end) >= low && at(end) <= high) {
                ++end;
            } else {
                complete = false;
                break;
            }
        }
        // An incomplete sequence gives one replacement for the lead and the continuation bytes
        // already accepted, and scanning resumes at the offending byte: E2 82 followed by A gives
        // one replacement, then A.
        if (complete) {
            out.append(bytes.substr(i, end - i));
        } else {
            out += kReplacement;
        }
        i = end;
    }
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string extension_of(std::string_view path) {
    // The extension is taken from the last path segment only, so "/v1.2/readme" has none, while
    // "/img/Logo.PNG" gives png.
    const auto name = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
    const auto dot = name.find_last_of('.');
    return dot == std::string_view::npos ? std::string() : lower(name.substr(dot + 1));
}

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view prefix, std::size_t offset = 0) {
    // A span too short for the prefix at that offset counts as no match rather than being read
    // past its end.
    if (bytes.size() < offset + prefix.size()) return false;
    return std::equal(prefix.begin(), prefix.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The HTML signatures of the WHATWG sniffing rules: after leading white
// space, one of these tags (case-insensitive) followed by a space or ">".
bool looks_like_html(std::span<const std::uint8_t> bytes) {
    static constexpr std::array<std::string_view, 17> kTags = {
        "<!doctype html", "<html",  "<head", "<script", "<iframe", "<h1", "<div", "<font", "<table", "<a",
        "<style",         "<title", "<b",    "<body",   "<br",     "<p",  "<!--"};
    std::size_t start = 0;
    if (starts_with(bytes, "\xEF\xBB\xBF")) start = 3;
    while (start < bytes.size() && (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\n' ||
                                    bytes[start] == '\r' || bytes[start] == '\f'))
        ++start;
    for (const auto tag : kTags) {
        // A tag needs at least one byte after it, and that byte must be a space or >: "<p>"
        // matches, "<pre>" does not, and neither do bytes that end right after "<p".
        if (bytes.size() <= start + tag.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < tag.size() && same; ++k)
            same = std::tolower(bytes[start + k]) == static_cast<unsigned char>(tag[k]);
        const auto next = bytes[start + tag.size()];
        if (same && (next == ' ' || next == '>')) return true;
    }
    return false;
}

std::string_view sniffed_type(std::span<const std::uint8_t> bytes) {
    struct Signature {
        std::string_view magic;
        std::size_t offset;
        std::string_view type;
    };
    using namespace std::string_view_literals;
    static constexpr std::array kSignatures = {
        Signature{"\x89PNG\r\n\x1A\n"sv, 0, "image/png"},
        Signature{"\xFF\xD8\xFF"sv, 0, "image/jpeg"},
        Signature{"GIF87a"sv, 0, "image/gif"},
        Signature{"GIF89a"sv, 0, "image/gif"},
        Signature{"WEBP"sv, 8, "image/webp"},
        Signature{"\x00\x00\x01\x00"sv, 0, "image/x-icon"},
        Signature{"wOF2"sv, 0, "font/woff2"},
        Signature{"wOFF"sv, 0, "font/woff"},
        Signature{"\x00\x01\x00\x00"sv, 0, "font/ttf"},
        Signature{"OTTO"sv, 0, "font/otf"},
        Signature{"%PDF-"sv, 0, "application/pdf"},
        Signature{"\0asm"sv, 0, "application/wasm"},
    };
    for (const auto& signature : kSignatures) {
        // WEBP is matched at offset 8 only when the bytes also begin with RIFF.
        if (signature.magic == "WEBP" && !starts_with(bytes, "RIFF")) continue;
        // The first matching signature in table order wins.
        if (starts_with(bytes, signature.magic, signature.offset)) return signature.type;
    }
    if (looks_like_html(bytes)) return "text/html";
    return {};
}

std::string_view type_of_extension(std::string_view extension) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 19> kTypes = {{
        {"html", "text/html"},  {"htm", "text/html"},     {"js", "text/javascript"},    {"mjs", "text/javascript"},
        {"css", "text/css"},    {"svg", "image/svg+xml"}, {"json", "application/json"}, {"map", "application/json"},
        {"png", "image/png"},   {"jpg", "image/jpeg"},    {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
        {"webp", "image/webp"}, {"ico", "image/x-icon"},  {"woff2", "font/woff2"},      {"woff", "font/woff"},
        {"ttf", "font/ttf"},    {"otf", "font/otf"},      {"txt", "text/plain"},
    }};
    for (const auto& [known, type] : kTypes)
        if (known == extension) return type;
    // An unknown or missing extension is served as text/html.
    return "text/html";
}

}  // namespace

std::string percent_decode_lossy(std::string_view text) { return utf8_lossy(percent_decode(text)); }

Result<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed) {
    Decoder decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return fail("out of memory for the Brotli decoder");
    // Starts at four times the input size or 4096 bytes, whichever is larger (1000 compressed
    // bytes get 4096), and doubles whenever the decoder asks for more room.
    std::vector<std::uint8_t> out(std::max<std::size_t>(compressed.size() * 4, 4096));
    std::size_t available_in = compressed.size();
    const std::uint8_t* next_in = compressed.data();
    std::size_t produced = 0;
    for (;;) {
        std::size_t available_out = out.size() - produced;
        std::uint8_t* next_out = out.data() + produced;
        const auto state =
            BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // The decoder advances next_out and shrinks available_out itself, so the total written is
        // the buffer size minus the room still free.
        produced = out.size() - available_out;
        if (state == BROTLI_DECODER_RESULT_SUCCESS) {
            // Bytes after the end of the stream mean the entry is not what was embedded.
            if (available_in != 0) return fail("corrupt asset: data after the end of the stream");
            out.resize(produced);
            return out;
        }
        if (state == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
            out.resize(out.size() * 2);
            continue;
        }
        if (state == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return fail("corrupt asset: truncated stream");
        return fail(std::string("corrupt asset: ") +
                    BrotliDecoderErrorString(BrotliDecoderGetErrorCode(decoder.get())));
    }
}

Result<Asset> resolve(const AssetTable& table, std::string_view uri_path_and_more) {
    std::string_view raw = uri_path_and_more.substr(0, uri_path_and_more.find_first_of("?#"));
    if (raw.ends_with('/')) raw.remove_suffix(1);
    const std::string decoded = percent_decode_lossy(raw);
    // An empty path, after the trailing slash is dropped, asks for index.html.
    std::string path = decoded.empty() ? std::string("index.html") : decoded.substr(decoded.starts_with('/') ? 1 : 0);
    const std::string requested = "/" + path;
    // Trace: "/docs/?x=1" becomes "/docs" and tries /docs, /docs.html, /docs/index.html, then
    // /index.html, so an unknown path falls back to the page document.
    const std::array<std::string, 4> candidates = {requested, requested + ".html", requested + "/index.html",
                                                   "/index.html"};
    for (const auto& key : candidates) {
        const Entry* entry = table.find ? table.find(key) : nullptr;
        if (!entry) continue;
        auto bytes = decompress(entry->compressed);
        // An entry that fails to decompress is passed over like a missing one, and the next
        // candidate is tried.
        if (!bytes) continue;
        // The type comes from the requested path, not the key found, so /docs answered by
        // /docs.html has no extension and depends on sniffing or the text/html fallback.
        auto type = mime_type_for(requested, *bytes);
        return Asset{key, std::move(type), std::move(*bytes)};
    }
    return fail("no asset answers \"" + requested + "\" and the page document is missing");
}

std::string mime_type_for(std::string_view requested_path, std::span<const std::uint8_t> bytes) {
    const std::string extension = extension_of(requested_path);
    // An SVG is text that may start like HTML; its bytes never decide.
    if (extension != "svg") {
        // Sniffed bytes outrank the extension: a .txt file whose bytes match the PNG signature is
        // served as image/png.
        if (const auto sniffed = sniffed_type(bytes); !sniffed.empty()) return std::string(sniffed);
    }
    return std::string(type_of_extension(extension));
}

std::string_view content_security_policy() {
    return "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: https: http:; font-src 'self'; object-src 'none'; frame-src 'none'; "
           "base-uri 'none'; form-action 'none'";
}

}  // namespace quillane::assets
