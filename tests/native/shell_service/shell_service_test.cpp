/*
 * Tests ShellService's execute and open commands against a fake desktop that records what it is
 * asked to reveal or open, or fails with a chosen text. Each test gets a canonical temporary root
 * holding a visible notes folder and a hidden .config folder. call invokes the service with a
 * granted scope and collects the reply, which arrives before invoke returns. The cases show
 * execute only ever asking the desktop to reveal the argument after the flag, and open passing
 * only some http, https, mailto and tel links.
 */
#include "platform/services/shell/shell_service.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

namespace quillane::shell_service {
namespace {

// Records each reveal and open in order. Once failure is set, both report it instead and record
// nothing.
struct FakeDesktop final : Desktop {
    std::vector<std::string> revealed, opened;
    std::optional<std::string> failure;
    void reveal(const std::string& path, std::function<void(Result<void>)> done) override {
        // reveal answers through its callback, here before it returns.
        if (failure) return done(fail(*failure));
        revealed.push_back(path);
        done({});
    }
    Result<void> open_uri(const std::string& uri) override {
        if (failure) return fail(*failure);
        opened.push_back(uri);
        return {};
    }
};

// Builds a scope whose first part holds the one parsed allow entry and whose second part is empty.
Scope scope(const char* allow) { return Scope{{Json::parse(allow)}, {}}; }
// Allows the open command with "-R" and one more argument matching \S+; the error texts show the
// service anchoring the pattern as ^\S+$.
const Scope kExecuteScope = scope(R"({"name":"open","cmd":"open","args":["-R",{"validator":"\\S+"}]})");
// Allows open with any arguments.
const Scope kOpenScope = scope(R"({"name":"open","cmd":"open","args":true})");

class ShellServiceTest : public ::testing::Test {
protected:
    ShellServiceTest() {
        std::string pattern = "/tmp/quillane-shell-XXXXXX";
        // canonical resolves symlinks in the temporary location, so the paths built from m_root
        // have no symlinked component.
        m_root = std::filesystem::canonical(::mkdtemp(pattern.data())).string();
        std::filesystem::create_directories(m_root + "/notes");
        std::filesystem::create_directories(m_root + "/.config");
        std::ofstream(m_root + "/notes/a.md") << "a";
        std::ofstream(m_root + "/.config/a.md") << "a";
        auto desktop = std::make_unique<FakeDesktop>();
        m_desktop = desktop.get();
        m_service = std::make_unique<ShellService>(std::move(desktop));
    }
    // Removes the whole tree, hidden folder included.
    ~ShellServiceTest() override { std::filesystem::remove_all(m_root); }

    Reply call(std::string command, Json args, const Scope& granted) {
        std::optional<Reply> reply;
        m_service->invoke(Invocation{std::move(command), std::move(args), Caller{}, granted,
                                     Responder([&](Reply r) { reply = std::move(r); })});
        // A command that does not answer during invoke fails the test, and the helper returns a
        // "no answer" error.
        EXPECT_TRUE(reply.has_value());
        return reply ? *reply : Reply(ErrorText{"no answer"});
    }

    std::string m_root;
    FakeDesktop* m_desktop = nullptr;
    std::unique_ptr<ShellService> m_service;
};

TEST_F(ShellServiceTest, ExecuteRevealsOnlyWhatTheScopeAllows) {
    const std::string file = m_root + "/notes/a.md";
    const std::string regex_error =
        "Scoped command argument at position 1 was found, but failed regex validation ^\\S+$";
    struct Case {
        Json args;
        std::string error;  // empty: revealed
    };
    // A folder is revealed like a file. Program names must match exactly, case included. The
    // pattern refuses a space, a trailing newline, a tab and a non-string value. A missing second
    // argument is reported as not found. After the pattern, "-a" and a relative path fail the
    // absolute-path check. A hidden component fails the next check even when it is reached through
    // '..', and only then is existence checked.
    const std::vector<Case> cases{
        {{{"program", "open"}, {"args", {"-R", file}}, {"options", Json::object()}}, ""},
        {{{"program", "open"}, {"args", {"-R", m_root + "/notes"}}}, ""},
        {{{"program", "open"}, {"args", {"--other", file, "dropped"}}}, ""},
        {{{"program", "sh"}, {"args", {"-c", "true"}}}, "Scoped command sh not found"},
        {{{"program", "Open"}, {"args", {"-R", file}}}, "Scoped command Open not found"},
        {{{"program", "open"}, {"args", {"-R", m_root + "/My Notes/a.md"}}}, regex_error},
        {{{"program", "open"}, {"args", {"-R", file + "\n"}}}, regex_error},
        {{{"program", "open"}, {"args", {"-R", "a\tb"}}}, regex_error},
        {{{"program", "open"}, {"args", {"-R", 5}}}, regex_error},
        {{{"program", "open"}, {"args", {"-R"}}}, "Scoped command argument at position 1 was not found"},
        {{{"program", "open"}}, "Scoped command argument at position 1 was not found"},
        {{{"program", "open"}, {"args", {"-R", "-a"}}}, "path must be absolute: -a"},
        {{{"program", "open"}, {"args", {"-R", "notes/a.md"}}}, "path must be absolute: notes/a.md"},
        {{{"program", "open"}, {"args", {"-R", m_root + "/.config/a.md"}}},
         "forbidden path: " + m_root + "/.config/a.md"},
        {{{"program", "open"}, {"args", {"-R", m_root + "/notes/../.config"}}},
         "forbidden path: " + m_root + "/notes/../.config"},
        {{{"program", "open"}, {"args", {"-R", m_root + "/gone.md"}}},
         "no such file or folder: " + m_root + "/gone.md"},
    };
    // Collects the second argument of each accepted case; the desktop must have revealed exactly
    // these, in this order.
    std::vector<std::string> expected_reveals;
    for (const Case& c : cases) {
        const Reply reply = call("execute", c.args, kExecuteScope);
        if (c.error.empty()) {
            ASSERT_TRUE(std::holds_alternative<Json>(reply))
                << c.args.dump() << ": " << std::get<ErrorText>(reply).text;
            // A successful reveal answers like a process that finished cleanly: code 0, no signal,
            // empty output.
            EXPECT_EQ(std::get<Json>(reply), Json::parse(R"({"code":0,"signal":null,"stdout":"","stderr":""})"));
            expected_reveals.push_back(c.args["args"][1].get<std::string>());
        } else {
            ASSERT_TRUE(std::holds_alternative<ErrorText>(reply)) << c.args.dump();
            EXPECT_EQ(std::get<ErrorText>(reply).text, c.error);
        }
    }
    EXPECT_EQ(m_desktop->revealed, expected_reveals);
}

TEST_F(ShellServiceTest, ExecuteRunsNothingButTheReveal) {
    // A scope that would let any program through still starts none.
    const Reply reply = call("execute", {{"program", "sh"}, {"args", {"-c", "true"}}},
                             scope(R"({"name":"sh","cmd":"sh","args":true})"));
    ASSERT_TRUE(std::holds_alternative<ErrorText>(reply));
    EXPECT_EQ(std::get<ErrorText>(reply).text, "Scoped command sh cannot be run on this system");
    EXPECT_TRUE(m_desktop->revealed.empty());
}

TEST_F(ShellServiceTest, OpenAcceptsOnlyWebMailAndTelephoneLinks) {
    struct Case {
        std::string link;
        bool allowed;
    };
    const std::vector<Case> cases{
        {"https://example.com/page#part", true},
        {"http://example.com", true},
        {"mailto:someone@example.com", true},
        {"tel:0123456789", true},
        {"file:///etc/passwd", false},
        {"#top", false},
        {"other.md", false},
        {"javascript:alert(1)", false},
        {"ftp://example.com/x", false},
        {"https://x", false},
        {"HTTPS://EXAMPLE.COM", false},
        {"https://example.com/a b", false},
        {"https://example.com/\nfile:///etc/passwd", false},
        {"mailto:?subject=hi", false},
        {"tel:+44123", false},
    };
    std::vector<std::string> expected_opened;
    for (const Case& c : cases) {
        const Reply reply = call("open", {{"path", c.link}}, kOpenScope);
        if (c.allowed) {
            ASSERT_TRUE(std::holds_alternative<Json>(reply)) << c.link << ": " << std::get<ErrorText>(reply).text;
            expected_opened.push_back(c.link);
        } else {
            ASSERT_TRUE(std::holds_alternative<ErrorText>(reply)) << c.link;
            // Every refusal has this same text, with the link repeated in it.
            EXPECT_EQ(std::get<ErrorText>(reply).text,
                      "not allowed to open " + c.link + ": only http, https, mailto and tel links are opened");
        }
    }
    EXPECT_EQ(m_desktop->opened, expected_opened);
}

TEST_F(ShellServiceTest, DesktopFailuresAndOtherRefusalsReachThePage) {
    const std::string file = m_root + "/notes/a.md";
    struct Case {
        std::string command;
        Json args;
        bool desktop_fails;
        std::string error;
    };
    // A chosen program for open is refused outright. An unknown command is reported under its
    // plugin:shell prefix. When the desktop fails, its text reaches the page unchanged, for open
    // and for execute.
    const std::vector<Case> cases{
        {"open",
         {{"path", "https://example.com"}, {"with", "firefox"}},
         false,
         "opening with a chosen program is not allowed"},
        {"kill", {{"pid", 1}}, false, "command plugin:shell|kill not found"},
        {"open", {{"path", "https://example.com"}}, true, "no handler"},
        {"execute", {{"program", "open"}, {"args", {"-R", file}}}, true, "no handler"},
    };
    for (const Case& c : cases) {
        // failure is never cleared, so it stays set for every later case; the two failing cases
        // come last.
        if (c.desktop_fails) m_desktop->failure = "no handler";
        const Reply reply = call(c.command, c.args, c.command == "open" ? kOpenScope : kExecuteScope);
        ASSERT_TRUE(std::holds_alternative<ErrorText>(reply)) << c.args.dump();
        EXPECT_EQ(std::get<ErrorText>(reply).text, c.error);
    }
    // open never recorded a link: the first open was refused and the later one failed at the
    // desktop.
    EXPECT_TRUE(m_desktop->opened.empty());
}

}  // namespace
}  // namespace quillane::shell_service
