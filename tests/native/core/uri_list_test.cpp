/*
 * Checks the conversion of a dropped uri-list into local paths. File URIs whose host is empty,
 * localhost or the given machine name (in any case) become percent-decoded paths, in list order
 * and with duplicates kept. Comments, blank lines and anything else are skipped.
 */
#include "platform/core/uri_list.hpp"

#include <gtest/gtest.h>

using quillane::local_paths_from_uri_list;
using Paths = std::vector<std::string>;

TEST(UriList, KeepsLocalFilesInOrderAndDecodesThem) {
    struct Case {
        const char* list;
        Paths paths;
    };
    const Case cases[] = {
        {"file:///home/ann/a.md\r\n", {"/home/ann/a.md"}},
        {"file:///home/ann/a.md\r\nfile:///home/ann/b.md\r\n", {"/home/ann/a.md", "/home/ann/b.md"}},
        {"file:///tmp/b.md\nfile:///tmp/a.md", {"/tmp/b.md", "/tmp/a.md"}},
        {"file:///home/ann/My%20Notes/%C3%A9t%c3%a9.md\r\n", {"/home/ann/My Notes/été.md"}},
        {"file:///tmp/50%25%20off%23x.md", {"/tmp/50% off#x.md"}},
        {"file://localhost/tmp/a.md\r\nFILE://LocalHost/tmp/b.md\r\n", {"/tmp/a.md", "/tmp/b.md"}},
        {"file://desk-7/tmp/a.md\r\nfile://DESK-7/tmp/b.md\r\n", {"/tmp/a.md", "/tmp/b.md"}},
        {"file:/tmp/one-slash.md", {"/tmp/one-slash.md"}},
        {"# dragged from the file manager\r\n\r\n  file:///tmp/a.md  \r\n\r\n", {"/tmp/a.md"}},
        {"file:///tmp/a.md\r\nfile:///tmp/a.md\r\n", {"/tmp/a.md", "/tmp/a.md"}},
        {"", {}},
        {"\r\n", {}},
    };
    // The second argument is the machine's own host name, so "desk-7" counts as local just like
    // localhost, but another host such as "server" does not.
    for (const auto& c : cases) EXPECT_EQ(local_paths_from_uri_list(c.list, "desk-7"), c.paths) << c.list;
}

TEST(UriList, SkipsWhatIsNotALocalFileAndKeepsTheRest) {
    const char* skipped[] = {
        "https://example.com/a.md",
        "mailto:ann@example.com",
        "trash:///a.md",
        "smb://server/share/a.md",
        "file://server/share/a.md",
        "file://",
        "file://localhost",
        "file:relative.md",
        "a.md",
        "/tmp/bare-path.md",
        "file:///tmp/a.md?version=2",
        "file:///tmp/a.md#top",
        "file:///tmp/bad%2Fslash.md",
        "file:///tmp/bad%2fslash.md",
        "file:///tmp/nul%00.md",
        "file:///tmp/bad%zz.md",
        "file:///tmp/cut%2",
        "file:///tmp/cut%",
        "file:///tmp/latin1-%E9t%E9.md",
    };
    for (const char* uri : skipped) {
        // Each bad entry sits between two good ones, which shows that a skipped line does not drop
        // its neighbours. A query, a fragment, an encoded slash or NUL, a broken escape and a
        // non-UTF-8 result all count as bad.
        const std::string list = std::string("file:///tmp/before.md\r\n") + uri + "\r\nfile:///tmp/after.md\r\n";
        EXPECT_EQ(local_paths_from_uri_list(list, "desk-7"), (Paths{"/tmp/before.md", "/tmp/after.md"})) << uri;
    }
}
