/*
 * Tests the scoped file readers. Path patterns are matched component by component. read_file and
 * FileReader refuse paths outside the scope, special files and oversized files. list_dir reports
 * entries and orders names as a file manager would. Each test builds its own files under a
 * TempTree; kAnyVisiblePath allows any path whose components are not hidden, so the hidden .config
 * folder serves as the forbidden place.
 */
#include "platform/services/fs/files.hpp"
#include "platform/core/utf8.hpp"
#include "platform/services/fs/path_scope.hpp"
#include "temp_tree.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <optional>

namespace quillane::fs {
namespace {

// One allowed value with the pattern ** and no denied values; the second list holds the denials,
// as the test with a denied scope shows.
const Scope kAnyVisiblePath{{Json::parse(R"({"path":"**"})")}, {}};

std::string text_of(const Bytes& bytes) { return {bytes.begin(), bytes.end()}; }

TEST(PathPattern, MatchesByComponent) {
    struct Case {
        std::string pattern, path;
        bool matches;
    };
    for (const Case& c : std::vector<Case>{
             {"**", "/home/x/notes/a.md", true},
             {"**", "/", true},
             {"**", "/home/x/.config/a.md", false},
             {"**", "/home/x/notes/.old.md", false},
             {"**", "/home/x/notes/../a.md", false},
             {"/home/**", "/home/x/a.md", true},
             {"/home/**", "/srv/a.md", false},
             {"/home/**/a.md", "/home/a.md", true},
             {"/home/*.md", "/home/a.md", true},
             {"/home/*", "/home/.a", false},
             {"/home/.*/a", "/home/.x/a", true},
             {"/home/?", "/home/ab", false},
         }) {
        EXPECT_EQ(path_pattern_matches(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
    }
}

TEST(ReadFile, AppliesTheScopeAndReadsOnlyRegularFiles) {
    TempTree tree;
    const std::string visible = tree.write("notes/a.md", "# visible\n");
    tree.write(".config/a.md", "secret");
    tree.write("notes/.old.md", "old");
    // Links into the hidden folder, a dangling link and a hidden link to a visible file show that
    // the scope is judged on where a link ends, not on the name asked for.
    tree.link("notes/into-hidden.md", tree.path(".config/a.md"));
    tree.link("notes/dangling.md", tree.path(".config/missing.md"));
    tree.link("notes/.alias.md", "a.md");  // relative target, resolved beside the link
    tree.folder("notes/folder.md");
    // The name holds a byte that is not valid UTF-8. The cases ask for it with %E9 and expect the
    // UTF-8 error, while asking with %C3%A9 only finds no such file.
    tree.write("notes/caf\xe9.md", "latin-1 name");
    ASSERT_EQ(::mkfifo(tree.path("notes/pipe.md").c_str(), 0600), 0);
    {
        // Sparse: one byte over the limit without writing 64 MiB.
        std::ofstream(tree.path("notes/big.md"));
        std::filesystem::resize_file(tree.path("notes/big.md"), kMaxReadBytes + 1);
    }
    const std::string forbidden = "forbidden path: ";
    struct Case {
        std::string path;
        std::optional<std::string> text;  // expected content, or
        std::string error;                // the expected error
    };
    const std::vector<Case> cases{
        {visible, "# visible\n", ""},
        {tree.path(".config/../notes/a.md"), "# visible\n", ""},
        {tree.path("notes/.alias.md"), "# visible\n", ""},
        {tree.path(".config/a.md"), {}, forbidden + tree.path(".config/a.md")},
        {tree.path("notes/.old.md"), {}, forbidden + tree.path("notes/.old.md")},
        {tree.path("notes/into-hidden.md"), {}, forbidden + tree.path("notes/into-hidden.md")},
        {tree.path("notes/dangling.md"), {}, forbidden + tree.path("notes/dangling.md")},
        {tree.path("notes/../.config/a.md"), {}, forbidden + tree.path("notes/../.config/a.md")},
        {"notes/a.md", {}, "path must be absolute: notes/a.md"},
        {"", {}, "path must be absolute: "},
        {visible + std::string("\0.txt", 5), {}, "path contains a NUL character"},
        {tree.path("notes/missing.md"),
         {},
         "cannot read " + tree.path("notes/missing.md") + ": No such file or directory"},
        {tree.path("notes/caf%E9.md"),
         {},
         "cannot read " + tree.path("notes/caf%E9.md") +
             ": its name is not valid UTF-8 text, so it cannot be carried to the page; "
             "rename the file to open it"},
        {tree.path("notes/caf%C3%A9.md"),
         {},
         "cannot read " + tree.path("notes/caf%C3%A9.md") + ": No such file or directory"},
        {tree.path("notes/pipe.md"), {}, "cannot read " + tree.path("notes/pipe.md") + ": not a regular file"},
        {tree.path("notes/folder.md"), {}, "cannot read " + tree.path("notes/folder.md") + ": it is a folder"},
        {tree.path("notes/big.md"),
         {},
         "cannot read " + tree.path("notes/big.md") + ": the file is larger than 64 MiB"},
    };
    for (const Case& c : cases) {
        auto result = read_file(c.path, kAnyVisiblePath);
        if (c.text) {
            ASSERT_TRUE(result.has_value()) << c.path << ": " << result.error().message;
            EXPECT_EQ(text_of(*result), *c.text) << c.path;
        } else {
            ASSERT_FALSE(result.has_value()) << c.path;
            EXPECT_EQ(result.error().message, c.error);
        }
    }
}

// An empty Scope allows nothing, and a denial that matches the file overrides the ** allowance, so
// both give the plain forbidden error.
TEST(ReadFile, ScopeWithoutAllowedValuesOrWithADenialRefuses) {
    TempTree tree;
    const std::string file = tree.write("a.md", "x");
    const Scope denied{{Json::parse(R"({"path":"**"})")}, {Json::parse(R"({"path":")" + tree.root + R"(/*.md"})")}};
    for (const Scope& scope : {Scope{}, denied}) {
        auto result = read_file(file, scope);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, "forbidden path: " + file);
    }
}

TEST(ReadFile, ReadsFilesWithoutAReportedSize) {
    // Files under /proc report size 0 but have content.
    auto result = read_file("/proc/self/status", kAnyVisiblePath);
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_NE(text_of(*result).find("Name:"), std::string::npos);
}

// A FileReader opened on a 300,000-byte file reads its first 1000 bytes, and then the file is cut
// or grown before read_rest is called.
TEST(FileReader, TheRestReadAfterTheStartShowsHowTheFileChangedMeanwhile) {
    TempTree tree;
    std::string text(300'000, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string path = tree.path("a.md");
    struct Case {
        const char* name;
        std::uintmax_t size_after_start;    // the file cut or grown to this (grown with zeros)
        std::optional<std::size_t> length;  // what the rest comes to, or
        std::string error;                  // its error
    };
    for (const Case& c : std::vector<Case>{
             {"unchanged", 300'000, 300'000, ""},
             {"cut", 200'000, 200'000, ""},
             {"grown", 400'000, 400'000, ""},
             {"grown over the limit",
              kMaxReadBytes + 1,
              {},
              "cannot read " + path + ": the file is larger than 64 MiB"},
         }) {
        SCOPED_TRACE(c.name);
        // Each case rewrites the file from scratch, so one case's resize cannot leak into the
        // next.
        tree.write("a.md", text);
        auto reader = FileReader::open(path, kAnyVisiblePath);
        ASSERT_TRUE(reader.has_value()) << reader.error().message;
        EXPECT_EQ(reader->opened_size(), text.size());
        auto start = reader->read_start(1000);
        ASSERT_TRUE(start.has_value());
        EXPECT_EQ(std::string(start->begin(), start->end()), text.substr(0, 1000));

        // resize_file cuts the tail or pads with zero bytes, which is why the expected text is
        // padded with zeros below.
        std::filesystem::resize_file(path, c.size_after_start);
        // read_rest returns the whole file as it now is, starting at byte 0, not only what follows
        // the start. Cut to 200,000, it yields the first 200,000 letters; grown to 400,000, it
        // yields 300,000 letters and then 100,000 zeros.
        auto rest = reader->read_rest();
        if (c.length) {
            ASSERT_TRUE(rest.has_value()) << rest.error().message;
            std::string expected = text.substr(0, *c.length);
            expected.resize(*c.length, '\0');
            EXPECT_TRUE(text_of(*rest) == expected);
        } else {
            ASSERT_FALSE(rest.has_value());
            EXPECT_EQ(rest.error().message, c.error);
        }
    }
}

TEST(ListDir, ReportsEntriesWithoutFollowingLinks) {
    TempTree tree;
    tree.write("notes/a.md", "a");
    tree.write("notes/.hidden.md", "h");
    tree.folder("notes/sub");
    tree.link("notes/to-sub", "sub");
    tree.link("notes/to-a.md", "a.md");
    // A name with a byte that is not valid UTF-8 is left out of the listing entirely, while the
    // hidden file inside the folder is listed.
    tree.write(std::string("notes/bad-\xff.md"), "x");

    auto listed = list_dir(tree.path("notes"), kAnyVisiblePath);
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    std::vector<Json> entries(listed->begin(), listed->end());
    std::ranges::sort(entries, {}, [](const Json& e) { return e["name"].get<std::string>(); });
    // Links are reported as links, neither file nor folder, even when they point at one, so
    // list_dir does not follow them.
    EXPECT_EQ(Json(entries), Json::parse(R"([
        {"name":".hidden.md","isDirectory":false,"isFile":true,"isSymlink":false},
        {"name":"a.md","isDirectory":false,"isFile":true,"isSymlink":false},
        {"name":"sub","isDirectory":true,"isFile":false,"isSymlink":false},
        {"name":"to-a.md","isDirectory":false,"isFile":false,"isSymlink":true},
        {"name":"to-sub","isDirectory":false,"isFile":false,"isSymlink":true}])"));
}

TEST(ListDir, ComesInNameOrderAsAFileManagerShowsIt) {
    TempTree tree;
    // Byte order would put every capital first and "10" before "2".
    const std::vector<std::string> in_order = {
        "01 intro.md", "1 intro.md",    "2 setup.md", "10 usage.md", "apple.md",   "Banana.md", "chapter 2.md",
        "Chapter 10",  "chapter 10.md", "img-9.md",   "img-10.md",   "img-100.md", "zeta.md",   "ÃtÃ©.md",
    };
    // The entries are created in reverse, so creation order cannot produce the expected order by
    // chance.
    for (auto it = in_order.rbegin(); it != in_order.rend(); ++it) {
        if (it->ends_with(".md")) tree.write("d/" + *it, "x");
        else tree.folder("d/" + *it);
    }
    auto listed = list_dir(tree.path("d"), kAnyVisiblePath);
    ASSERT_TRUE(listed.has_value()) << listed.error().message;
    std::vector<std::string> names;
    for (const auto& entry : *listed) names.push_back(entry["name"]);
    // The expected order compares digit runs by value (2 before 10, img-9 before img-100) and
    // ignores case (apple before Banana). It puts 01 before 1 when their values tie, and sorts the
    // folder Chapter 10 among the files.
    EXPECT_EQ(names, in_order);
    // Names equal but for case keep one order either way round.
    EXPECT_NE(name_order_less("Notes.md", "notes.md"), name_order_less("notes.md", "Notes.md"));
}

TEST(ListDir, RefusesHiddenRelativeAndNonFolderPaths) {
    TempTree tree;
    tree.folder(".config/sub");
    const std::string file = tree.write("a.md", "a");
    tree.link("into-hidden", tree.path(".config"));
    struct Case {
        std::string path, error;
    };
    // A link into the hidden folder is refused like the hidden folder itself; a regular file fails
    // with the system's Not a directory text.
    for (const Case& c : std::vector<Case>{
             {tree.path(".config/sub"), "forbidden path: " + tree.path(".config/sub")},
             {tree.path("into-hidden"), "forbidden path: " + tree.path("into-hidden")},
             {"tmp", "path must be absolute: tmp"},
             {file, "cannot list " + file + ": Not a directory"},
         }) {
        auto result = list_dir(c.path, kAnyVisiblePath);
        ASSERT_FALSE(result.has_value()) << c.path;
        EXPECT_EQ(result.error().message, c.error);
    }
}

TEST(Utf8, RejectsMalformedSequences) {
    for (std::string_view good : {"plain", "caf\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x9a\x80"})
        EXPECT_TRUE(is_valid_utf8(good)) << good;
    for (std::string_view bad : {"\xff", "\xc3", "\xc0\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "a\x80"})
        EXPECT_FALSE(is_valid_utf8(bad)) << bad;
}

}  // namespace
}  // namespace quillane::fs
