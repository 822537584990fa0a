/*
 * Tests how page requests map to embedded assets. A request has its query or fragment and one
 * trailing slash removed, is percent-decoded with invalid UTF-8 replaced, and is looked up
 * exactly. If that fails, ".html" and "/index.html" are tried, then the page document. A hand-made
 * table shows that entries which fail to decompress count as missing, and that only a page
 * document that cannot be served makes resolve() fail.
 */
#include "fixture.hpp"

#include "embedder.hpp"
#include "platform/assets/assets.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace quillane::assets {
namespace {

using testing::bytes_of;
using testing::kFixtureDist;
using testing::read_bytes;

TEST(Resolve, AnswersRequestsFromTheEmbeddedPage) {
    struct Case {
        std::string_view request, key, mime;
    };
    // Whichever of "?" or "#" comes first starts the cut, so "#part?not-a-query" is dropped whole.
    const Case cases[] = {
        {"", "/index.html", "text/html"},
        {"/", "/index.html", "text/html"},
        {"/index.html", "/index.html", "text/html"},
        {"/index.html?x=1#top", "/index.html", "text/html"},
        {"/assets/index-Fx3styl.css/", "/assets/index-Fx3styl.css", "text/css"},
        {"/assets/db-Fx2data.js#part?not-a-query", "/assets/db-Fx2data.js", "text/javascript"},
        {"/images/sidebar%2Epng", "/images/sidebar.png", "image/png"},
        {"/favicon.svg", "/favicon.svg", "image/svg+xml"},
        {"/about", "/about.html", "text/html"},
        {"/docs/", "/docs/index.html", "text/html"},
        // Not found under any fallback: the page document answers.
        {"/no-such-file", "/index.html", "text/html"},
        {"/Index.html", "/index.html", "text/html"},
        {"/assets/index-Fx1main.js//", "/index.html", "text/html"},   // only one trailing "/" goes
        {"/assets/index-Fx1main.js%3F", "/index.html", "text/html"},  // an encoded "?" is part of the name
    };
    for (const auto& [request, key, mime] : cases) {
        SCOPED_TRACE(request);
        const auto asset = resolve(embedded(), request);
        ASSERT_TRUE(asset) << asset.error().message;
        EXPECT_EQ(asset->key, key);
        EXPECT_EQ(asset->mime_type, mime);
        // The key without its leading "/" is the file's path inside the fixture build, so the
        // decompressed bytes are compared with the file on disk.
        EXPECT_EQ(asset->bytes, read_bytes(kFixtureDist / key.substr(1)));
    }
}

TEST(Resolve, EveryFileOfTheDistComesBackByteForByte) {
    std::size_t files = 0;
    for (const auto& file : std::filesystem::recursive_directory_iterator(kFixtureDist)) {
        if (!file.is_regular_file()) continue;
        ++files;
        const std::string key = "/" + file.path().lexically_relative(kFixtureDist).generic_string();
        SCOPED_TRACE(key);
        const Entry* entry = embedded().find(key);
        // find() does no normalizing: the exact generic path must be a key.
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->key, key);
        const auto asset = resolve(embedded(), key);
        ASSERT_TRUE(asset);
        EXPECT_EQ(asset->key, key);
        EXPECT_EQ(asset->bytes, read_bytes(file.path()));
    }
    // An equal count shows that the table holds no entries beyond the build's files.
    EXPECT_EQ(embedded().entries.size(), files);
    for (const std::string_view absent : {"", "/", "index.html", "/index.htm", "/INDEX.HTML", "/assets"})
        EXPECT_EQ(embedded().find(absent), nullptr) << absent;
}

// A table made in the test, for entries the build would never produce.
class HandMadeTable : public ::testing::Test {
protected:
    // This is static because AssetTable takes a plain function pointer, which cannot capture the
    // fixture instance. It is a linear search over s_entries.
    static const Entry* find(std::string_view key) {
        for (const auto& entry : s_entries)
            if (entry.key == key) return &entry;
        return nullptr;
    }

    // Keys and blobs are moved into the fixture, and the entries are made from them only after
    // both vectors are full, so no later push_back moves the strings or buffers the entries were
    // built from.
    AssetTable table(std::vector<std::pair<std::string, std::vector<std::uint8_t>>> compressed) {
        m_keys.clear();
        m_blobs.clear();
        s_entries.clear();
        for (auto& [key, bytes] : compressed) {
            m_keys.push_back(std::move(key));
            m_blobs.push_back(std::move(bytes));
        }
        for (std::size_t i = 0; i < m_keys.size(); ++i) s_entries.push_back(Entry{m_keys[i], m_blobs[i]});
        // The three trailing fields are left empty; these tests use only the entries and the
        // lookup.
        return AssetTable{s_entries, &HandMadeTable::find, {}, {}, {}};
    }

    static std::vector<std::uint8_t> packed(std::string_view text) { return *embed::compress(bytes_of(text), 5); }

    // Clearing the static table keeps one test's entries from reaching the next.
    void TearDown() override { s_entries.clear(); }

    inline static std::vector<Entry> s_entries;
    std::vector<std::string> m_keys;
    std::vector<std::vector<std::uint8_t>> m_blobs;
};

TEST_F(HandMadeTable, CorruptEntriesCountAsMissingAndDecodingIsLossy) {
    auto truncated = packed("<!doctype html><p>broken</p>");
    truncated.pop_back();
    auto trailing = packed("<!doctype html><p>trailing</p>");
    trailing.push_back(0);
    const auto assets = table({
        {"/index.html", packed("<!doctype html><p>home</p>")},
        {"/broken.html", truncated},
        {"/broken/index.html", packed("<!doctype html><p>broken folder</p>")},
        {"/garbage.html", bytes_of("this is not brotli")},
        {"/trailing.html", trailing},
        {"/odd-\xEF\xBF\xBD.txt", packed("odd")},
    });
    struct Case {
        std::string_view request, key, mime;
    };
    const Case cases[] = {
        {"/broken", "/broken/index.html", "text/html"},  // past the corrupt "/broken.html"
        {"/garbage", "/index.html", "text/html"},
        {"/trailing", "/index.html", "text/html"},
        {"/odd-%FF.txt", "/odd-\xEF\xBF\xBD.txt", "text/plain"},
        {"/odd-%C3.txt", "/odd-\xEF\xBF\xBD.txt", "text/plain"},
        {"/odd-%ED%A0%80.txt", "/index.html", "text/html"},  // a surrogate: three replacements
    };
    for (const auto& [request, key, mime] : cases) {
        SCOPED_TRACE(request);
        const auto asset = resolve(assets, request);
        ASSERT_TRUE(asset) << asset.error().message;
        EXPECT_EQ(asset->key, key);
        EXPECT_EQ(asset->mime_type, mime);
    }
}

TEST_F(HandMadeTable, FailsOnlyWhenThePageDocumentCannotBeServed) {
    auto truncated = packed("<!doctype html><p>home</p>");
    // Halving the compressed page breaks it, while /app.js stays intact.
    truncated.resize(truncated.size() / 2);
    const auto assets = table({{"/index.html", truncated}, {"/app.js", packed("let a = 1;")}});
    EXPECT_TRUE(resolve(assets, "/app.js"));
    // With the page document unusable there is no last fallback, so the error names the request.
    const auto missing = resolve(assets, "/nothing");
    ASSERT_FALSE(missing);
    EXPECT_NE(missing.error().message.find("/nothing"), std::string::npos);
}

TEST(PercentDecode, DecodesBytesAndReplacesInvalidUtf8) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"/plain", "/plain"},
        {"%41%2e%2E", "A.."},
        {"%E2%82%AC", "\xE2\x82\xAC"},  // a valid three-byte sequence
        {"%zz%4%", "%zz%4%"},           // not escapes: kept as written
        {"a+b", "a+b"},                 // "+" is not a space in a path
        {"%FF", "\xEF\xBF\xBD"},
        {"%E2%82", "\xEF\xBF\xBD"},  // one truncated sequence, one replacement
        {"%E2%82x", "\xEF\xBF\xBDx"},
        {"%C0%AF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                                // overlong
        {"%ED%A0%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},                 // surrogate
        {"%F4%90%80%80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // beyond U+10FFFF
        {"%F0%9F%93%84", "\xF0\x9F\x93\x84"},
    };
    for (const auto& [encoded, decoded] : cases) EXPECT_EQ(percent_decode_lossy(encoded), decoded) << encoded;
}

}  // namespace
}  // namespace quillane::assets
