/*
 * Tests the bridge that turns JSON messages from a page into service calls and replies. A harness
 * wires the bridge to a fake app, an event bus, an echoing "fs" service, the event and app
 * services, a stub access check and a shell handler. Each message goes through the check first.
 * Shell commands then go to the handler and plugin commands to the service named between "plugin:"
 * and "|". Every outcome, including failures, comes back through the responder. Other tests cover
 * the JSON envelopes and event listeners registered over the bridge.
 */
#include "platform/app/bridge.hpp"
#include "fake_app.hpp"
#include "platform/app/core_services.hpp"
#include "platform/app/events.hpp"

#include <gtest/gtest.h>

using namespace quillane;
using quillane::testing::FakeApp;

namespace {

// A service that echoes what reached it.
class Echo final : public Service {
public:
    // Reporting the name "fs" makes every "plugin:fs|..." command that passes the check land in
    // this service.
    std::string_view name() const override { return "fs"; }
    void invoke(Invocation call) override {
        // The reply shows the short command name after "|", the args, and the allow list the check
        // produced.
        call.respond.resolve({{"command", call.command}, {"args", call.args}, {"scope", call.scope.allow}});
    }
};

struct Harness {
    Harness() {
        bridge.add_service(std::make_unique<Echo>());
        bridge.add_service(core_services::make_event_service(app, bus));
        bridge.add_service(core_services::make_app_service({"Quillane", "0.5.0", "app.quillane.Quillane"}));
    }

    // The default origin is the app's own page in the top frame. The reply is captured through the
    // responder, so this relies on handle() answering before it returns. The fallback error keeps
    // a missing answer from throwing.
    Reply send(std::string_view message, MessageOrigin origin = {"quillane://localhost/index.html", true}) {
        std::optional<Reply> reply;
        bridge.handle(app, app.main, origin, message, Responder([&](Reply r) { reply = std::move(r); }));
        EXPECT_TRUE(reply) << "every message is answered";
        return reply.value_or(ErrorText{"no answer"});
    }

    FakeApp app;
    EventBus bus;
    std::vector<std::string> checked;
    // This stands in for the ACL. It refuses non-top frames, non-app URLs and write_text_file. It
    // passes commands without the "plugin:" prefix with an empty scope and without recording them.
    // It records each plugin command and grants it the scope [{"path":"**"}].
    Bridge bridge{[this](std::string_view command, const Caller&, const MessageOrigin& origin) -> Result<Scope> {
                      const std::string name(command);
                      if (!origin.top_frame || !origin.page_url.starts_with("quillane://localhost/") ||
                          command == "plugin:fs|write_text_file")
                          return fail("Command " + name + " not allowed by ACL");
                      if (!command.starts_with("plugin:")) return Scope{};
                      checked.push_back(name);
                      return Scope{{Json{{"path", "**"}}}, {}};
                  },
                  [](RunningApp&, Window&, const std::string& command, const Json& args, Responder& respond) {
                      if (command != "get_pending_files") return false;
                      respond.resolve(Json::array({args.value("x", 0)}));
                      return true;
                  }};
};

// Returns an empty string for any reply that is not an error, so tests can compare error text
// directly.
std::string error_of(const Reply& r) { return std::holds_alternative<ErrorText>(r) ? std::get<ErrorText>(r).text : ""; }

}  // namespace

TEST(Bridge, RoutesShellCommandsUncheckedAndServiceCommandsThroughTheCheck) {
    Harness h;
    EXPECT_EQ(std::get<Json>(h.send(R"({"cmd":"get_pending_files","args":{"x":7}})")), Json::array({7}));
    auto echoed = std::get<Json>(h.send(R"({"cmd":"plugin:fs|read_dir","args":{"path":"/a"}})"));
    EXPECT_EQ(echoed["command"], "read_dir");
    EXPECT_EQ(echoed["args"]["path"], "/a");
    EXPECT_EQ(echoed["scope"], Json::parse(R"([{"path":"**"}])"));
    // Only read_dir was recorded. The shell command also reaches the check, as its refusal from a
    // foreign origin below shows, but it returns before the push.
    EXPECT_EQ(h.checked, std::vector<std::string>{"plugin:fs|read_dir"});
}

// Both "not found" cases pass the stub check first. no_such_command is declined by the shell
// handler, and "nothing" names no registered service.
TEST(Bridge, AnswersEveryFailureWithItsText) {
    Harness h;
    struct Case {
        const char* message;
        MessageOrigin origin;
        const char* error;
    };
    const MessageOrigin app{"quillane://localhost/index.html", true};
    const Case cases[] = {
        {R"({"cmd":"plugin:fs|write_text_file"})", app, "Command plugin:fs|write_text_file not allowed by ACL"},
        {R"({"cmd":"no_such_command"})", app, "command no_such_command not found"},
        {R"({"cmd":"plugin:nothing|here"})", app, "command plugin:nothing|here not found"},
        {R"(not json)", app, "invalid bridge message"},
        {R"({"args":{}})", app, "invalid bridge message"},
        {R"({"cmd":"get_pending_files"})",
         {"https://evil.example/", true},
         "Command get_pending_files not allowed by ACL"},
        {R"({"cmd":"plugin:fs|read_dir"})",
         {"quillane://localhost/index.html", false},
         "Command plugin:fs|read_dir not allowed by ACL"},
    };
    for (const auto& c : cases) EXPECT_EQ(error_of(h.send(c.message, c.origin)), c.error) << c.message;
}

TEST(Bridge, EnvelopesCarryValueOrErrorText) {
    EXPECT_EQ(Bridge::envelope(Json({{"a", 1}})), R"({"ok":true,"value":{"a":1}})");
    EXPECT_EQ(Bridge::error_envelope("forbidden path: /x/.y"), R"({"ok":false,"error":"forbidden path: /x/.y"})");
}

// For example, 'M','a' encode to "TWE=", and all five bytes encode to "TWH/bgA=". size and stamp
// are passed through unchanged, whatever length is sent.
TEST(Bridge, ALargeFilesStartTravelsInBase64WithItsSizeAndStamp) {
    const std::vector<std::uint8_t> bytes{'M', 'a', 0xff, 'n', 0};
    const struct {
        std::size_t head;
        std::string start;
    } cases[] = {{0, ""}, {1, "TQ=="}, {2, "TWE="}, {3, "TWH/"}, {5, "TWH/bgA="}};
    for (const auto& c : cases) {
        const auto envelope = Json::parse(Bridge::start_envelope(std::span(bytes).first(c.head), 1 << 20, "1:2:3:4.5"));
        EXPECT_EQ(envelope, Json({{"ok", true}, {"start", c.start}, {"size", 1 << 20}, {"stamp", "1:2:3:4.5"}}))
            << c.head;
    }
    EXPECT_EQ(Json::parse(Bridge::channel_envelope("c3")), Json({{"ok", true}, {"channel", "c3"}}));
}

// listen answers with the listener id. emit returns how many listeners it reached.
TEST(Events, OnlyCurrentListenersReceiveAnEmitAsAJsonPayload) {
    Harness h;
    const auto id = std::get<Json>(
        h.send(R"({"cmd":"plugin:event|listen","args":{"event":"file-opened","webview":null,"callback":5}})"));
    std::vector<std::string> scripts;
    auto sink = [&](const std::string&, std::string s) {
        scripts.push_back(std::move(s));
        return true;
    };
    EXPECT_EQ(h.bus.emit("file-opened", "/a \"b\".md", sink), 1u);
    EXPECT_EQ(h.bus.emit("other", 1, sink), 0u);
    h.send(R"({"cmd":"plugin:event|unlisten","args":{"event":"file-opened","listener":)" + id.dump() + "}}");
    EXPECT_EQ(h.bus.emit("file-opened", "/late.md", sink), 0u);
    ASSERT_EQ(scripts.size(), 1u);
    // The payload is embedded as JSON, so its quotes arrive escaped inside the script that calls
    // callback 5.
    EXPECT_EQ(scripts[0], "window.__QUILLANE_BRIDGE__.deliver(5, {\"event\":\"file-opened\",\"id\":" + id.dump() +
                              ",\"payload\":\"/a \\\"b\\\".md\"});");
    // Event names are validated: a space and a semicolon make the name invalid.
    EXPECT_EQ(error_of(h.send(R"({"cmd":"plugin:event|listen","args":{"event":"bad name;","callback":1}})")),
              "invalid event name: bad name;");
}

// Listener 1 is about "main", listener 2 about "other", and listener 3 names no webview and so
// hears every target.
TEST(Events, AListenerForOneWebViewHearsOnlyEventsAboutIt) {
    Harness h;
    h.send(R"({"cmd":"plugin:event|listen","args":{"event":"resized","webview":"main","callback":1}})");
    h.send(R"({"cmd":"plugin:event|listen","args":{"event":"resized","webview":"other","callback":2}})");
    h.send(R"({"cmd":"plugin:event|listen","args":{"event":"resized","callback":3}})");
    std::vector<std::pair<std::string, std::string>> runs;
    auto sink = [&](const std::string& page, std::string s) {
        runs.emplace_back(page, std::move(s));
        return true;
    };
    // emit_to("main") reaches listeners 1 and 3. All three listeners were registered from
    // app.main, so every script runs in "main".
    EXPECT_EQ(h.bus.emit_to("main", "resized", nullptr, sink), 2u);
    const std::vector<std::pair<std::string, std::string>> expected{
        {"main", EventBus::callback_script(1, "resized", 1, nullptr)},
        {"main", EventBus::callback_script(3, "resized", 3, nullptr)}};
    EXPECT_EQ(runs, expected) << "the script runs in the page that listens, whatever web view it listens about";
    EXPECT_EQ(h.bus.emit("resized", nullptr, sink), 3u);
    // The webview argument must be a label or null. A number is refused with this message.
    EXPECT_EQ(error_of(h.send(R"({"cmd":"plugin:event|listen","args":{"event":"resized","webview":7,"callback":1}})")),
              "invalid args `webview` for command `listen`: expected a label or null");
}

// The answers are the package facts the harness passed to make_app_service.
TEST(CoreServices, AppServiceAnswersPackageFacts) {
    Harness h;
    EXPECT_EQ(std::get<Json>(h.send(R"({"cmd":"plugin:app|version"})")), "0.5.0");
    EXPECT_EQ(std::get<Json>(h.send(R"({"cmd":"plugin:app|name"})")), "Quillane");
    EXPECT_EQ(std::get<Json>(h.send(R"({"cmd":"plugin:app|identifier"})")), "app.quillane.Quillane");
}
