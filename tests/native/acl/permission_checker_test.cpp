/*
 * Tests the checker that decides which bridge commands a page may call. Most tests compile the
 * built-in capability with PermissionChecker::create(), then compare the resolved list with a
 * table of commands, grant counts and scope numbers. They then call check() with a call origin and
 * read either the merged allow and deny lists or the refusal text. The last two tests build small
 * capabilities by hand: one shows that grants match by window or webview label patterns, and one
 * shows that resolve() rejects malformed input instead of skipping it.
 */
#include "platform/acl/permission_checker.hpp"

#include <gtest/gtest.h>

#include <optional>

namespace quillane::acl {
namespace {

// The origin used for every call that should pass: the app's own page, in the top frame, with
// window and webview both labelled "main".
const CallOrigin kMainPage{"quillane://localhost/index.html", true, "main", "main"};

// gtest's ASSERT macros cannot be used in a function that returns a value, so a failed compile is
// only recorded here. The streamed error message is evaluated only when the expectation fails.
PermissionChecker compiled() {
    auto checker = PermissionChecker::create();
    EXPECT_TRUE(checker.has_value()) << checker.error().message;
    return std::move(*checker);
}

// The one refusal text check() gives for everything it denies: ungranted commands, malformed
// names, and calls from foreign origins all produce it.
std::string refusal(std::string_view command) { return "Command " + std::string(command) + " not allowed by ACL"; }

TEST(PermissionList, CompiledCapabilityResolvesToTheGrantedCommands) {
    // These are the allow lists the four compiled scopes should carry. read_scope is listed twice
    // in scope_allow below because scopes 1 and 2 have identical allow lists.
    const Json read_scope = Json::parse(R"([{"path":"**"}])");
    const Json execute_scope = Json::parse(R"([{"name":"open","cmd":"open","args":["-R",{"validator":"\\S+"}]}])");
    const Json open_scope = Json::parse(R"([{"name":"open","cmd":"open","args":true}])");
    // grants is how many grants the command has. scope is the 1-based number of the scope those
    // grants point to, or empty when they carry none.
    struct Row {
        std::string command;
        std::size_t grants;
        std::optional<std::size_t> scope;
    };
    // Each granted command must appear here exactly once, because the sorted command column is
    // compared with granted_commands() as a whole.
    const std::vector<Row> table{
        {"plugin:app|bundle_type", 1, {}},
        {"plugin:app|identifier", 1, {}},
        {"plugin:app|name", 1, {}},
        {"plugin:app|register_listener", 1, {}},
        {"plugin:app|remove_listener", 1, {}},
        {"plugin:app|platform_version", 1, {}},
        {"plugin:app|version", 1, {}},
        {"plugin:dialog|message", 1, {}},
        {"plugin:dialog|open", 1, {}},
        {"plugin:event|emit", 1, {}},
        {"plugin:event|emit_to", 1, {}},
        {"plugin:event|listen", 2, {}},
        {"plugin:event|unlisten", 2, {}},
        {"plugin:fs|read_dir", 1, 2},
        {"plugin:fs|read_text_file", 1, 1},
        {"plugin:shell|execute", 1, 3},
        {"plugin:shell|open", 1, 4},
        {"plugin:sql|close", 1, {}},
        {"plugin:sql|execute", 1, {}},
        {"plugin:sql|load", 1, {}},
        {"plugin:sql|select", 1, {}},
        {"plugin:webview|get_all_webviews", 1, {}},
        {"plugin:webview|internal_toggle_devtools", 1, {}},
        {"plugin:webview|print", 1, {}},
        {"plugin:webview|webview_position", 2, {}},
        {"plugin:webview|webview_size", 2, {}},
        {"plugin:window|is_fullscreen", 1, {}},
        {"plugin:window|is_maximized", 1, {}},
        {"plugin:window|set_title", 1, {}},
        {"plugin:window|start_dragging", 1, {}},
    };
    const PermissionChecker checker = compiled();
    std::vector<std::string> expected;
    for (const Row& row : table) expected.push_back(row.command);
    // granted_commands() is expected to come back in sorted order, since the expected list is
    // sorted before the comparison.
    std::ranges::sort(expected);
    EXPECT_EQ(checker.granted_commands(), expected);

    const ResolvedList& list = checker.resolved();
    // This is an ASSERT so that the loop below never indexes past the end of scope_allow's four
    // entries.
    ASSERT_EQ(list.scopes.size(), 4u);
    const std::vector<Json> scope_allow{read_scope, read_scope, execute_scope, open_scope};
    for (std::size_t i = 0; i < list.scopes.size(); ++i) {
        EXPECT_EQ(Json(list.scopes[i].allow), scope_allow[i]) << "scope " << i + 1;
        EXPECT_TRUE(list.scopes[i].deny.empty());
    }
    // listen, unlisten, webview_position and webview_size each expect two identical grants.
    // Duplicates are kept as separate grants, not merged into one.
    for (const Row& row : table) {
        SCOPED_TRACE(row.command);
        const auto& grants = list.commands.at(row.command);
        ASSERT_EQ(grants.size(), row.grants);
        for (const Grant& grant : grants) {
            // Every grant is expected to be the same value except for the scope number taken from
            // the row, so the row's scope field alone tells the grants apart.
            EXPECT_EQ(grant, (Grant{true, {"*"}, {}, row.scope}));
        }
    }
}

// check() answers with the allow and deny lists of the command's grants. A command whose grants
// are all unscoped gets an empty allow list.
TEST(PermissionList, CheckAllowsGrantedCommandsWithTheirScope) {
    struct Case {
        std::string command;
        Json allow;
    };
    const std::vector<Case> cases{
        {"plugin:fs|read_text_file", Json::parse(R"([{"path":"**"}])")},
        {"plugin:shell|execute", Json::parse(R"([{"name":"open","cmd":"open","args":["-R",{"validator":"\\S+"}]}])")},
        {"plugin:event|listen", Json::array()},  // two grants, neither scoped
        {"plugin:webview|print", Json::array()},
        {"plugin:window|set_title", Json::array()},
    };
    const PermissionChecker checker = compiled();
    for (const Case& c : cases) {
        auto scope = checker.check(c.command, kMainPage);
        ASSERT_TRUE(scope.has_value()) << c.command << ": " << scope.error().message;
        EXPECT_EQ(Json(scope->allow), c.allow) << c.command;
        EXPECT_TRUE(scope->deny.empty());
    }
}

// "plugin:fs" and "plugin:" have no "|" part and are not valid command names. They still get the
// same refusal text as an unknown plugin.
TEST(PermissionList, CheckRefusesWhatIsNotGranted) {
    const PermissionChecker checker = compiled();
    for (std::string_view command :
         {"plugin:dialog|confirm", "plugin:window|internal_toggle_maximize", "plugin:fs|write_text_file",
          "plugin:opener|open_url", "plugin:dialog|ask", "plugin:nosuch|thing", "plugin:fs", "plugin:"}) {
        auto scope = checker.check(command, kMainPage);
        ASSERT_FALSE(scope.has_value()) << command;
        EXPECT_EQ(scope.error().message, refusal(command));
    }
}

// Names without the "plugin:" prefix are not in the compiled table at all. From the main page they
// are still allowed, with an empty scope.
TEST(PermissionList, ShellCommandsBypassTheList) {
    const PermissionChecker checker = compiled();
    for (std::string_view command :
         {"enable_rounded_corners", "enable_modern_window_style", "reposition_traffic_lights", "get_pending_files",
          "print_document", "set_print_enabled"}) {
        auto scope = checker.check(command, kMainPage);
        ASSERT_TRUE(scope.has_value()) << command;
        EXPECT_TRUE(scope->allow.empty());
    }
}

// The list covers lookalike hosts, a port, a host with a suffix, the app URL nested in another
// URL's path, an empty URL, and an iframe of the real page.
TEST(PermissionList, CallsFromForeignFramesAreRefused) {
    const PermissionChecker checker = compiled();
    const std::vector<CallOrigin> foreign{
        {"quillane://localhost/index.html", false, "main", "main"},  // an iframe of the app's own page
        {"https://example.com/", true, "main", "main"},
        {"quillane://localhost.example.com/", true, "main", "main"},
        {"quillane://localhost:8080/", true, "main", "main"},
        {"quillane://localhostx/", true, "main", "main"},
        {"quillane://evil/quillane://localhost/", true, "main", "main"},
        {"", true, "main", "main"},
    };
    for (const CallOrigin& origin : foreign) {
        // get_pending_files is tried as well: a command that bypasses the list is still refused
        // from a foreign origin.
        for (std::string_view command : {"plugin:fs|read_text_file", "get_pending_files"}) {
            auto scope = checker.check(command, origin);
            ASSERT_FALSE(scope.has_value()) << origin.url << " " << command;
            EXPECT_EQ(scope.error().message, refusal(command));
        }
    }
    // The app URL is accepted with or without a trailing slash, and with a query or fragment after
    // the path.
    for (std::string_view url : {"quillane://localhost", "quillane://localhost/", "quillane://localhost/a?b#c"})
        EXPECT_TRUE(is_app_url(url)) << url;
}

TEST(PermissionList, GrantsMatchTheCallersWindowOrWebview) {
    // Two permission entries share one identifier here. Only the first one has a deny list.
    const Json capability = Json::parse(R"({
        "identifier": "c", "windows": ["main", "doc-*"], "webviews": ["side"],
        "permissions": [{"identifier": "fs:allow-read-dir", "allow": [{"path": "/a/**"}], "deny": [{"path": "/a/x"}]},
                        {"identifier": "fs:allow-read-dir", "allow": [{"path": "/b/**"}]}]})");
    auto checker = PermissionChecker::create(capability, platform_catalogue());
    ASSERT_TRUE(checker.has_value()) << checker.error().message;
    struct Case {
        std::string window, webview;
        bool allowed;
    };
    // "doc-2" matches the "doc-*" pattern and "side" matches through the webviews list. "mainx"
    // shows that "main" matches only in full, not as a prefix.
    for (const Case& c : std::vector<Case>{{"main", "main", true},
                                           {"doc-2", "x", true},
                                           {"other", "side", true},
                                           {"other", "other", false},
                                           {"mainx", "x", false}}) {
        auto scope = checker->check("plugin:fs|read_dir", {"quillane://localhost/", true, c.window, c.webview});
        ASSERT_EQ(scope.has_value(), c.allowed) << c.window << "/" << c.webview;
        if (c.allowed) {
            // The allow lists of both entries are joined in the order they were declared, and the
            // deny list comes only from the first entry.
            EXPECT_EQ(Json(scope->allow), Json::parse(R"([{"path":"/a/**"},{"path":"/b/**"}])"));
            EXPECT_EQ(Json(scope->deny), Json::parse(R"([{"path":"/a/x"}])"));
        }
    }
}

TEST(PermissionList, MalformedCapabilitiesStopResolution) {
    // Covered here: a missing or empty half around the colon, an unknown plugin, a permission the
    // catalogue lacks, an extra colon, an underscore form, allow given as an object, an entry
    // without an identifier, a number, and permissions given as an object.
    for (std::string_view permissions :
         {R"(["fs"])", R"(["fs:"])", R"([":allow-read-dir"])", R"(["nosuch:allow-x"])",
          R"(["fs:allow-write-text-file"])", R"(["core:window:default"])", R"(["fs:allow-read_dir"])",
          R"([{"identifier": "fs:allow-read-dir", "allow": {"path": "**"}}])", R"([{"allow": []}])", R"([3])",
          R"({})"}) {
        // The permissions text is spliced into otherwise valid JSON, so each case differs only in
        // that one field.
        const Json capability =
            Json::parse(R"({"identifier":"c","windows":["*"],"permissions":)" + std::string(permissions) + "}");
        EXPECT_FALSE(resolve(capability, platform_catalogue()).has_value()) << permissions;
    }
    // An empty window label, or a capability with no identifier, also fails even when it has no
    // permissions.
    EXPECT_FALSE(resolve(Json::parse(R"({"identifier":"c","windows":[""],"permissions":[]})"), platform_catalogue()));
    EXPECT_FALSE(resolve(Json::parse(R"({"windows":["*"],"permissions":[]})"), platform_catalogue()));
}

}  // namespace
}  // namespace quillane::acl
