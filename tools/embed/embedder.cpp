#include "embedder.hpp"

#include "platform/assets/perfect_hash.hpp"
#include "platform/core/handle.hpp"

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <glib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <optional>
#include <system_error>

namespace quillane::embed {
namespace {

namespace fs = std::filesystem;

using CharBuffer = Handle<gchar, g_free>;
using ErrorBox = Handle<GError, g_error_free>;
using Pixbuf = Handle<GdkPixbuf, g_object_unref>;
using Checksum = Handle<GChecksum, g_checksum_free>;

constexpr std::size_t kIconSide = 32;

Result<std::vector<std::uint8_t>> read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail("cannot read " + path.string());
    std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (in.bad()) return fail("cannot read " + path.string());
    return bytes;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The `src` of the first module script in `html`. A small tag scanner is
// enough: the page build writes the document, with no comments around it.
std::optional<std::string> module_script_src(std::string_view html) {
    const std::string lowered = lower(html);
    for (std::size_t at = lowered.find("<script"); at != std::string::npos; at = lowered.find("<script", at + 1)) {
        std::size_t i = at + 7;
        if (i >= html.size() || !(is_space(html[i]) || html[i] == '>')) continue;
        std::optional<std::string> type, src;
        while (i < html.size() && html[i] != '>') {
            while (i < html.size() && (is_space(html[i]) || html[i] == '/')) ++i;
            const std::size_t name_start = i;
            while (i < html.size() && !is_space(html[i]) && html[i] != '=' && html[i] != '>' && html[i] != '/') ++i;
            const std::string name = lower(html.substr(name_start, i - name_start));
            std::string value;
            while (i < html.size() && is_space(html[i])) ++i;
            if (i < html.size() && html[i] == '=') {
                ++i;
                while (i < html.size() && is_space(html[i])) ++i;
                if (i < html.size() && (html[i] == '"' || html[i] == '\'')) {
                    const char quote = html[i++];
                    const std::size_t end = html.find(quote, i);
                    if (end == std::string_view::npos) return std::nullopt;
                    value = html.substr(i, end - i);
                    i = end + 1;
                } else {
                    const std::size_t value_start = i;
                    while (i < html.size() && !is_space(html[i]) && html[i] != '>') ++i;
                    value = html.substr(value_start, i - value_start);
                }
            }
            if (name == "type") type = lower(value);
            if (name == "src") src = value;
        }
        if (type == "module" && src) return src;
    }
    return std::nullopt;
}

// "/assets/x.js", "./assets/x.js" and "assets/x.js" all name the key
// "/assets/x.js"; anything with a scheme or host is not ours.
std::optional<std::string> key_of_reference(std::string_view reference) {
    reference = reference.substr(0, reference.find_first_of("?#"));
    if (reference.find("://") != std::string_view::npos || reference.starts_with("//")) return std::nullopt;
    if (reference.starts_with("./")) reference.remove_prefix(2);
    if (reference.starts_with('/')) reference.remove_prefix(1);
    if (reference.empty()) return std::nullopt;
    return "/" + std::string(reference);
}

// Octal escapes keep every byte of a key literal and cannot run into the next
// character the way hex escapes do.
std::string cpp_string_literal(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F && c != '"' && c != '\\' && c != '?') {
            out.push_back(c);
        } else {
            std::array<char, 5> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\%03o", byte);
            out += escaped.data();
        }
    }
    return out + "\"";
}

void append_bytes(std::string& out, std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kHex = "0123456789abcdef";
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += (i % 16 == 0) ? "\n    " : " ";
        out += "0x";
        out.push_back(kHex[bytes[i] >> 4]);
        out.push_back(kHex[bytes[i] & 0xF]);
        out.push_back(',');
    }
    out += "\n";
}

template <class Numbers>
std::string joined(const Numbers& numbers) {
    std::string out;
    for (const auto n : numbers) out += (out.empty() ? "" : ", ") + std::to_string(n);
    return out;
}

}  // namespace

Result<std::vector<SourceFile>> collect_dist(const fs::path& dist) {
    std::error_code error;
    if (!fs::is_directory(dist, error)) return fail("the page build folder " + dist.string() + " does not exist");
    std::vector<SourceFile> files;
    for (fs::recursive_directory_iterator it(dist, error), end; !error && it != end; it.increment(error)) {
        if (!it->is_regular_file(error)) continue;
        auto bytes = read_file(it->path());
        if (!bytes) return std::unexpected(bytes.error());
        files.push_back({"/" + it->path().lexically_relative(dist).generic_string(), std::move(*bytes)});
    }
    if (error) return fail("cannot list " + dist.string() + ": " + error.message());
    std::ranges::sort(files, {}, &SourceFile::key);
    return files;
}

Result<PerfectHash> build_perfect_hash(std::span<const std::string> keys) {
    const std::size_t n = keys.size();
    PerfectHash hash{std::vector<std::uint32_t>(n, 0), std::vector<std::uint32_t>(n, 0)};
    if (n == 0) return hash;
    std::vector<std::vector<std::size_t>> buckets(n);
    for (std::size_t k = 0; k < n; ++k) buckets[assets::key_hash(keys[k], 0) % n].push_back(k);
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    // Crowded buckets are placed while most slots are still free.
    std::ranges::stable_sort(order, std::greater{}, [&](std::size_t b) { return buckets[b].size(); });

    std::vector<bool> taken(n, false);
    std::vector<std::size_t> slots;
    for (const std::size_t b : order) {
        if (buckets[b].empty()) break;
        bool placed = false;
        // Seed 0 would send a whole bucket to one slot.
        for (std::uint32_t seed = 1; seed < (1U << 24) && !placed; ++seed) {
            slots.clear();
            for (const std::size_t k : buckets[b]) {
                const std::size_t slot = assets::key_hash(keys[k], seed) % n;
                if (taken[slot] || std::ranges::find(slots, slot) != slots.end()) break;
                slots.push_back(slot);
            }
            if (slots.size() != buckets[b].size()) continue;
            for (std::size_t i = 0; i < slots.size(); ++i) {
                taken[slots[i]] = true;
                hash.slot_of_key[buckets[b][i]] = static_cast<std::uint32_t>(slots[i]);
            }
            hash.seeds[b] = seed;
            placed = true;
        }
        if (!placed) return fail("no perfect hash found for the asset keys (duplicate keys?)");
    }
    return hash;
}

std::string csp_hash_source(std::span<const std::uint8_t> bytes) {
    Checksum checksum(g_checksum_new(G_CHECKSUM_SHA256));
    g_checksum_update(checksum.get(), bytes.data(), static_cast<gssize>(bytes.size()));
    std::array<guint8, 32> digest{};
    gsize length = digest.size();
    g_checksum_get_digest(checksum.get(), digest.data(), &length);
    const CharBuffer base64(g_base64_encode(digest.data(), length));
    return "'sha256-" + std::string(base64.get()) + "'";
}

Result<ScriptKeys> find_scripts(std::span<const SourceFile> files) {
    const auto index = std::ranges::find(files, std::string_view("/index.html"), &SourceFile::key);
    if (index == files.end()) return fail("the page build has no index.html");
    const std::string_view html(reinterpret_cast<const char*>(index->bytes.data()), index->bytes.size());
    const auto src = module_script_src(html);
    if (!src) return fail("index.html names no module script");
    const auto main_key = key_of_reference(*src);
    if (!main_key || std::ranges::find(files, *main_key, &SourceFile::key) == files.end())
        return fail("index.html names the module script \"" + *src + "\", which the page build does not hold");

    std::vector<std::string> db_keys;
    for (const auto& file : files) {
        const std::string_view key = file.key;
        if (key.starts_with("/assets/db-") && key.ends_with(".js") && key.find('/', 8) == std::string_view::npos)
            db_keys.push_back(file.key);
    }
    if (db_keys.size() != 1)
        return fail("the page build must hold exactly one database-layer chunk assets/db-*.js, found " +
                    std::to_string(db_keys.size()));
    return ScriptKeys{*main_key, db_keys.front()};
}

Result<std::vector<std::uint8_t>> decode_icon(const fs::path& png) {
    ErrorBox error;
    Pixbuf pixbuf(gdk_pixbuf_new_from_file(png.c_str(), error.out()));
    if (!pixbuf)
        return fail("cannot decode the icon " + png.string() + ": " + (error ? error.get()->message : "unknown"));
    if (static_cast<std::size_t>(gdk_pixbuf_get_width(pixbuf.get())) != kIconSide ||
        static_cast<std::size_t>(gdk_pixbuf_get_height(pixbuf.get())) != kIconSide)
        return fail("the window icon " + png.string() + " must be 32x32 pixels");
    if (!gdk_pixbuf_get_has_alpha(pixbuf.get())) pixbuf = Pixbuf(gdk_pixbuf_add_alpha(pixbuf.get(), FALSE, 0, 0, 0));
    if (gdk_pixbuf_get_bits_per_sample(pixbuf.get()) != 8 || gdk_pixbuf_get_n_channels(pixbuf.get()) != 4)
        return fail("the window icon " + png.string() + " is not 8-bit RGB or RGBA");

    const guint8* pixels = gdk_pixbuf_read_pixels(pixbuf.get());
    const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf.get()));
    std::vector<std::uint8_t> rgba;
    rgba.reserve(kIconSide * kIconSide * 4);
    for (std::size_t row = 0; row < kIconSide; ++row)
        rgba.insert(rgba.end(), pixels + row * stride, pixels + row * stride + kIconSide * 4);
    return rgba;
}

Result<std::vector<std::uint8_t>> compress(std::span<const std::uint8_t> bytes, int quality) {
    std::size_t size = std::max<std::size_t>(BrotliEncoderMaxCompressedSize(bytes.size()), 16);
    std::vector<std::uint8_t> out(size);
    if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(), bytes.data(), &size,
                               out.data()))
        return fail("Brotli compression failed");
    out.resize(size);
    return out;
}

Result<std::string> generate(const fs::path& dist, const fs::path& icon, int quality) {
    auto files = collect_dist(dist);
    if (!files) return std::unexpected(files.error());
    auto scripts = find_scripts(*files);
    if (!scripts) return std::unexpected(scripts.error());
    auto icon_rgba = decode_icon(icon);
    if (!icon_rgba) return std::unexpected(icon_rgba.error());

    std::vector<std::string> keys;
    for (const auto& file : *files) keys.push_back(file.key);
    auto hash = build_perfect_hash(keys);
    if (!hash) return std::unexpected(hash.error());
    std::vector<std::uint32_t> entry_at_slot(keys.size());
    for (std::size_t k = 0; k < keys.size(); ++k) entry_at_slot[hash->slot_of_key[k]] = static_cast<std::uint32_t>(k);

    std::string out =
        "// Generated by quillane-embed from the page build; do not edit.\n"
        "#include \"platform/assets/assets.hpp\"\n"
        "#include \"platform/assets/perfect_hash.hpp\"\n\n"
        "#include <array>\n#include <cstdint>\n#include <string_view>\n\n"
        "namespace quillane::assets {\nnamespace {\n\n";
    std::string entries;
    std::string main_digest, db_digest;
    for (std::size_t k = 0; k < files->size(); ++k) {
        const auto& file = (*files)[k];
        if (file.key == scripts->main_script) main_digest = csp_hash_source(file.bytes);
        if (file.key == scripts->db_script) db_digest = csp_hash_source(file.bytes);
        auto compressed = compress(file.bytes, quality);
        if (!compressed) return std::unexpected(compressed.error());
        const std::string name = "kData" + std::to_string(k);
        out += "// " + cpp_string_literal(file.key) + ": " + std::to_string(file.bytes.size()) + " bytes, " +
               std::to_string(compressed->size()) + " compressed\n";
        out += "constexpr std::uint8_t " + name + "[] = {";
        append_bytes(out, *compressed);
        out += "};\n\n";
        entries += "    Entry{" + cpp_string_literal(file.key) + ", " + name + "},\n";
    }
    const std::string n = std::to_string(files->size());
    out += "// Sorted by key.\nconstexpr std::array<Entry, " + n + "> kEntries = {\n" + entries + "};\n\n";
    out += "// Minimal perfect hash: see perfect_hash.hpp.\n";
    out += "constexpr std::array<std::uint32_t, " + n + "> kSeeds = {" + joined(hash->seeds) + "};\n";
    out += "constexpr std::array<std::uint32_t, " + n + "> kEntryAtSlot = {" + joined(entry_at_slot) + "};\n\n";
    out += "// The default window icon: 32x32 RGBA, rows from the top.\n";
    out += "constexpr std::uint8_t kWindowIcon[] = {";
    append_bytes(out, *icon_rgba);
    out += "};\n\n";
    out +=
        "const Entry* find_entry(std::string_view key) {\n"
        "    const Entry& entry = kEntries[kEntryAtSlot[perfect_slot(key, kSeeds)]];\n"
        "    return entry.key == key ? &entry : nullptr;\n"
        "}\n\n";
    out += "constexpr AssetTable kTable{\n    kEntries,\n    &find_entry,\n    " + cpp_string_literal(main_digest) +
           ",\n    " + cpp_string_literal(db_digest) + ",\n    kWindowIcon,\n};\n\n";
    out += "}  // namespace\n\nconst AssetTable& embedded() { return kTable; }\n\n}  // namespace quillane::assets\n";
    return out;
}

}  // namespace quillane::embed
