/*
 * Tests the build-time embedder that packs the web build into tables. Temporary copies of the
 * fixture build are made in two file orders to show that generated output does not depend on
 * creation order or on the build folder. The remaining tests cover the CSP hash text of the two
 * scripts, how the main module script and the single "db-" chunk are found from index.html, the
 * minimal perfect hash against the runtime lookup, and the decoded 32-pixel window icon.
 */
#include "fixture.hpp"

#include "embedder.hpp"
#include "platform/assets/assets.hpp"
#include "platform/assets/perfect_hash.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <regex>
#include <string>
#include <unistd.h>

namespace quillane::embed {
namespace {

namespace fs = std::filesystem;
using assets::testing::bytes_of;
using assets::testing::kFixtureDist;
using assets::testing::kIconDir;
using assets::testing::read_bytes;

// Owns a fresh, unique temporary folder for one test and deletes it with everything in it at scope
// exit.
class TempDir {
public:
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "quillane-embed-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why it is given the string's writable
        // buffer.
        m_path = ::mkdtemp(pattern.data());
    }
    ~TempDir() {
        // The error_code overload of remove_all keeps the destructor from throwing.
        std::error_code ignored;
        fs::remove_all(m_path, ignored);
    }
    const fs::path& path() const { return m_path; }

private:
    fs::path m_path;
};

// Copies the fixture creating its files in the given order, so that the
// file system lists them differently from one copy to the next.
void copy_fixture(const fs::path& to, bool reversed) {
    std::vector<fs::path> files;
    for (const auto& file : fs::recursive_directory_iterator(kFixtureDist))
        if (file.is_regular_file()) files.push_back(file.path().lexically_relative(kFixtureDist));
    // Sorting first makes the two orders fixed: ascending paths for one copy and descending for
    // the other.
    std::ranges::sort(files);
    if (reversed) std::ranges::reverse(files);
    for (const auto& file : files) {
        fs::create_directories((to / file).parent_path());
        fs::copy_file(kFixtureDist / file, to / file);
    }
}

TEST(Embedder, OutputDependsOnlyOnTheFiles) {
    TempDir first, second;
    copy_fixture(first.path(), false);
    copy_fixture(second.path(), true);
    const auto icon = kIconDir / "32x32.png";
    const auto a = generate(first.path(), icon, 11);
    // Both copies use the same icon and argument, so any difference in output could only come from
    // file order or the folder path.
    const auto b = generate(second.path(), icon, 11);
    ASSERT_TRUE(a) << a.error().message;
    ASSERT_TRUE(b) << b.error().message;
    EXPECT_EQ(*a, *b);
    EXPECT_EQ(a->find(first.path().string()), std::string::npos) << "the build folder leaked into the output";
}

TEST(Embedder, DigestsAreCspHashSourcesOfTheTwoScripts) {
    // SHA-256 of "abc", a published test vector.
    EXPECT_EQ(csp_hash_source(bytes_of("abc")), "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // SHA-256 gives 32 bytes, which base64 turns into 43 characters plus one "=" pad.
    const std::regex form("'sha256-[A-Za-z0-9+/]{43}='");
    const auto& table = assets::embedded();
    EXPECT_TRUE(std::regex_match(std::string(table.main_script_digest), form));
    EXPECT_EQ(table.main_script_digest, csp_hash_source(read_bytes(kFixtureDist / "assets/index-Fx1main.js")));
    EXPECT_EQ(table.db_script_digest, csp_hash_source(read_bytes(kFixtureDist / "assets/db-Fx2data.js")));
}

TEST(Embedder, FindsTheMainScriptAndTheDatabaseChunk) {
    struct Case {
        std::string_view name, html;
        std::vector<std::string> other_keys;
        std::string_view main_script;  // empty: an error is expected
    };
    // Most cases need only the main script and exactly one "db-" chunk.
    const std::vector<std::string> usual = {"/assets/m.js", "/assets/db-1.js"};
    const Case cases[] = {
        {"classic script skipped",
         R"(<script src="/assets/c.js"></script><script type="module" crossorigin src='./assets/m.js'></script>)",
         {"/assets/c.js", "/assets/m.js", "/assets/db-1.js"},
         "/assets/m.js"},
        {"unquoted, upper case, query", "<SCRIPT TYPE=Module SRC=assets/m.js?v=2>", usual, "/assets/m.js"},
        {"source map is not a chunk",
         R"(<script type="module" src="/assets/m.js">)",
         {"/assets/m.js", "/assets/db-1.js", "/assets/db-1.js.map"},
         "/assets/m.js"},
        {"no module script", R"(<script src="/assets/m.js"></script>)", usual, ""},
        {"script not in the build", R"(<script type="module" src="/assets/gone.js">)", usual, ""},
        {"script elsewhere", R"(<script type="module" src="https://cdn.example/assets/m.js">)", usual, ""},
        {"no database chunk", R"(<script type="module" src="/assets/m.js">)", {"/assets/m.js"}, ""},
        {"two database chunks",
         R"(<script type="module" src="/assets/m.js">)",
         {"/assets/m.js", "/assets/db-1.js", "/assets/db-2.js"},
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case serves its HTML as /index.html. Every other key gets the same placeholder
        // module content.
        std::vector<SourceFile> files = {{"/index.html", bytes_of(c.html)}};
        for (const auto& key : c.other_keys) files.push_back({key, bytes_of("export {}")});
        const auto scripts = find_scripts(files);
        if (c.main_script.empty()) {
            EXPECT_FALSE(scripts);
            continue;
        }
        ASSERT_TRUE(scripts) << scripts.error().message;
        EXPECT_EQ(scripts->main_script, c.main_script);
        EXPECT_EQ(scripts->db_script, "/assets/db-1.js");
    }
    // Without /index.html there is nothing to read the main script from, so the search fails.
    EXPECT_FALSE(find_scripts(std::vector<SourceFile>{{"/assets/m.js", {}}})) << "no index.html";
}

TEST(Embedder, PerfectHashIsMinimalAndAgreesWithTheLookup) {
    // n = 1 is the smallest table. 500 exercises many collisions during seed search.
    for (const std::size_t n : {1U, 2U, 10U, 500U}) {
        SCOPED_TRACE(n);
        std::vector<std::string> keys;
        for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i) + ".js");
        const auto hash = build_perfect_hash(keys);
        ASSERT_TRUE(hash) << hash.error().message;
        std::vector<std::uint32_t> slots = hash->slot_of_key;
        std::ranges::sort(slots);
        std::vector<std::uint32_t> all(n);
        std::iota(all.begin(), all.end(), 0U);
        // Sorted slots equal to 0..n-1 means every key has its own slot and none is left empty, so
        // the hash is minimal and perfect.
        EXPECT_EQ(slots, all);
        for (std::size_t i = 0; i < n; ++i)
            ASSERT_EQ(assets::perfect_slot(keys[i], hash->seeds), hash->slot_of_key[i]) << keys[i];
    }
}

TEST(Embedder, WindowIconIsThe32PixelIconAsRgba) {
    const auto icon = assets::embedded().window_icon_rgba;
    // 32 × 32 pixels × 4 bytes of RGBA = 4096.
    ASSERT_EQ(icon.size(), 4096U);
    // Alpha is the fourth byte of pixel (x, y) in row-major order. For example, (16, 16) is at
    // byte (16·32+16)·4+3 = 2115.
    const auto alpha = [&](std::size_t x, std::size_t y) { return icon[(y * 32 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(0, 0), 0);  // the tile's rounded corner
    EXPECT_EQ(alpha(31, 31), 0);
    EXPECT_EQ(alpha(16, 16), 255);
    // The artwork's tile is amber: red above green above blue.
    const auto* pixel = &icon[(28 * 32 + 4) * 4];
    EXPECT_GT(pixel[0], pixel[1]);
    EXPECT_GT(pixel[1], pixel[2]);

    // Only a 32x32 PNG is accepted. The error names the size it wanted, and a file that is not a
    // PNG is rejected too.
    const auto wrong_size = decode_icon(kIconDir / "128x128.png");
    ASSERT_FALSE(wrong_size);
    EXPECT_NE(wrong_size.error().message.find("32x32"), std::string::npos);
    EXPECT_FALSE(decode_icon(kFixtureDist / "index.html"));
}

}  // namespace
}  // namespace quillane::embed
