/*
 * Tests the move_to_trash command, sent through dispatch_command, against a throw-away home whose
 * trash can be inspected. A global test environment sets HOME and XDG_DATA_HOME before any test
 * runs. The move_to_trash helper sends the command on a fresh fake app and returns its single
 * reply. The tests check that a visible Markdown file lands in the trash with an info record,
 * while every other path is refused and left where it was.
 */
#include "fake_app.hpp"
#include "fs/temp_tree.hpp"
#include "shell/commands.hpp"

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace quillane;
using quillane::testing::FakeApp;

namespace {

namespace stdfs = std::filesystem;

// GLib reads HOME and XDG_DATA_HOME once per process, so the whole binary
// gets one throw-away home before any test runs. The trash is the home's own
// only for files on the home's file system, which the test files are.
class TrashHome : public ::testing::Environment {
public:
    void SetUp() override {
        // The data folder lies inside the throw-away home, so the trash's files and info folders
        // appear under it.
        home = std::make_unique<TempTree>();
        data = home->folder("share");
        ::setenv("HOME", home->root.c_str(), 1);
        ::setenv("XDG_DATA_HOME", data.c_str(), 1);
    }
    // Dropping the tree removes the home and everything trashed into it.
    void TearDown() override { home.reset(); }

    std::unique_ptr<TempTree> home;
    std::string data;
};

// Registering at namespace scope adds the environment before any test runs, and gtest takes
// ownership of it; the kept pointer lets the tests read the data folder.
auto* const trash_home = static_cast<TrashHome*>(::testing::AddGlobalTestEnvironment(new TrashHome));

std::string read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

Reply move_to_trash(const Json& args) {
    FakeApp app;
    std::optional<Reply> reply;
    Responder respond([&](Reply r) { reply = std::move(r); });
    ::testing::internal::CaptureStdout();
    // The responder stores the reply as soon as it is called, so the command is expected to answer
    // before dispatch_command returns; otherwise the helper returns a "no answer" error.
    const bool handled = shell::dispatch_command(app, app.main, "move_to_trash", args, respond);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(handled);
    EXPECT_TRUE(reply);
    return reply ? std::move(*reply) : Reply(ErrorText{"no answer"});
}

}  // namespace

TEST(MoveToTrash, MovesTheFileIntoTheUsersTrashWhereItCanBeRestored) {
    // If GLib had cached the real data folder first, the file would go to the real user's trash,
    // so the test stops here.
    ASSERT_STREQ(g_get_user_data_dir(), trash_home->data.c_str()) << "GLib read the data folder before the test set it";
    TempTree tree;
    const auto file = tree.write("notes/My Plan.MD", "# Plan\n");

    const Reply reply = move_to_trash(Json{{"path", file}});

    ASSERT_TRUE(std::holds_alternative<Json>(reply)) << std::get<ErrorText>(reply).text;
    EXPECT_EQ(std::get<Json>(reply), Json(nullptr));
    EXPECT_FALSE(stdfs::exists(file));
    // The trashed file keeps its name, including its upper-case extension.
    const auto trashed = trash_home->data + "/Trash/files/My Plan.MD";
    EXPECT_EQ(read(trashed), "# Plan\n") << "the file is kept, not deleted";
    const auto info = read(trash_home->data + "/Trash/info/My Plan.MD.trashinfo");
    // The info record's Path is percent-encoded, so the space in "My Plan" appears as %20.
    EXPECT_NE(info.find("Path=" + tree.path("notes/My%20Plan.MD")), std::string::npos) << info;
}

TEST(MoveToTrash, RefusesEverythingButAVisibleRegularMarkdownFile) {
    TempTree tree;
    // Besides a.md, each entry is built to be refused for one reason: a hidden folder, a hidden
    // name, the wrong extension, a folder, a symlink, a symlink to the hidden folder, and a fifo.
    const auto plain = tree.write("notes/a.md", "a");
    tree.write(".hidden/b.md", "b");
    tree.write("notes/.c.md", "c");
    tree.write("notes/d.txt", "d");
    tree.folder("notes/folder.md");
    tree.link("notes/link.md", plain);
    tree.link("shortcut", tree.path(".hidden"));
    ::mkfifo(tree.path("notes/pipe.md").c_str(), 0600);

    struct Case {
        Json args;
        const char* reason;
    };
    // Only a fragment of each error text is checked. A '..' component counts as hidden although
    // the path leads back to notes/a.md. shortcut/b.md is refused as hidden although none of its
    // written components starts with a dot, so the check looks past the link. An embedded NUL is
    // refused even though the text after it ends in .md.
    const Case cases[] = {
        {Json::object(), "path"},
        {Json{{"path", 3}}, "path"},
        {Json{{"path", ""}}, "not an absolute path"},
        {Json{{"path", "notes/a.md"}}, "not an absolute path"},
        {Json{{"path", tree.path("notes/a.md") + std::string(1, '\0') + ".md"}}, "NUL"},
        {Json{{"path", tree.path(".hidden/b.md")}}, "hidden"},
        {Json{{"path", tree.path("notes/.c.md")}}, "hidden"},
        {Json{{"path", tree.path("notes/../notes/a.md")}}, "hidden"},
        {Json{{"path", tree.path("shortcut/b.md")}}, "hidden"},
        {Json{{"path", tree.path("notes/d.txt")}}, "not a Markdown file"},
        {Json{{"path", tree.path("notes/a.md.bak")}}, "not a Markdown file"},
        {Json{{"path", tree.path("notes/missing.md")}}, "no such file"},
        {Json{{"path", tree.path("notes/folder.md")}}, "not a regular file"},
        {Json{{"path", tree.path("notes/link.md")}}, "not a regular file"},
        {Json{{"path", tree.path("notes/pipe.md")}}, "not a regular file"},
    };
    for (const auto& c : cases) {
        const Reply reply = move_to_trash(c.args);
        ASSERT_TRUE(std::holds_alternative<ErrorText>(reply)) << c.args.dump();
        EXPECT_NE(std::get<ErrorText>(reply).text.find(c.reason), std::string::npos)
            << c.args.dump() << ": " << std::get<ErrorText>(reply).text;
    }
    // No refused call removed a file, and a.md never reached the trash.
    for (const char* kept : {"notes/a.md", ".hidden/b.md", "notes/.c.md", "notes/d.txt", "notes/link.md"})
        EXPECT_TRUE(stdfs::exists(tree.path(kept))) << kept;
    EXPECT_FALSE(stdfs::exists(trash_home->data + "/Trash/files/a.md"));
}
