/*
 * Tests turning URLs into local paths and handling the run events that deliver opened documents.
 * Each Opened event logs its URL count, then turns each URL into a path with path_from_url in
 * order. Each path is appended to the OpenedFiles record, logged, and emitted to the frontend. An
 * emit failure is logged in place of the success line, and the path stays queued.
 */
#include "shell/run_event.hpp"
#include "fake_app.hpp"
#include "shell/state.hpp"

#include <gtest/gtest.h>

using namespace quillane;
using quillane::testing::FakeApp;

TEST(PathFromUrl, DecodesPercentEscapesOnlyIntoValidUtf8) {
    struct Case {
        const char* url;
        const char* path;
    };
    const Case cases[] = {
        {"file:///Users/x/My%20Notes/a%20b.md", "/Users/x/My Notes/a b.md"},
        {"file:///home/x/caf%C3%A9.md", "/home/x/café.md"},
        {"file:///home/x/CAF%c3%a9.md", "/home/x/CAFé.md"},
        {"file:///home/x/100%.md", "/home/x/100%.md"},
        {"file:///home/x/50%zz.md", "/home/x/50%zz.md"},
        {"file:///home/x/end%", "/home/x/end%"},
        {"file:///home/x/end%4", "/home/x/end%4"},
        {"file:///home/x/bad%FF%20name.md", "/home/x/bad%FF%20name.md"},
        {"file:///home/x/a+b.md", "/home/x/a+b.md"},
        {"file://file:///twice.md", "/twice.md"},
        {"https://example.com/a%20b", "https://example.com/a b"},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::path_from_url(c.url), c.path) << c.url;
}

TEST(HandleRunEvent, QueuesAnnouncesAndLogsEachDocument) {
    FakeApp app;
    auto opened = std::make_shared<shell::OpenedFiles>();
    app.registry.add(opened);

    ::testing::internal::CaptureStdout();
    // A Ready event prints nothing and queues nothing.
    shell::handle_run_event(app, {AppEvent::Kind::Ready, {}});
    shell::handle_run_event(app, {AppEvent::Kind::Opened, {"file:///d/a%20b.md"}});
    // An Opened event with no URLs still logs its count of 0.
    shell::handle_run_event(app, {AppEvent::Kind::Opened, {}});
    // Duplicates are not merged: /d/1.md is queued and emitted twice.
    shell::handle_run_event(app, {AppEvent::Kind::Opened, {"file:///d/1.md", "file:///d/2.md", "file:///d/1.md"}});
    // From here the fake app's emit fails with this text.
    app.emit_error = "closed";
    shell::handle_run_event(app, {AppEvent::Kind::Opened, {"file:///d/late.md"}});
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(*opened->paths.lock(),
              (std::vector<std::string>{"/d/a b.md", "/d/1.md", "/d/2.md", "/d/1.md", "/d/late.md"}));
    // Only the four successful emits are recorded; the path of the failed one is still in the
    // queue.
    ASSERT_EQ(app.emitted.size(), 4u);
    EXPECT_EQ(app.emitted[0].payload, Json("/d/a b.md"));
    EXPECT_EQ(app.emitted[3].payload, Json("/d/1.md"));
    EXPECT_EQ(out,
              "🎯 Received opened-documents run event with 1 URLs\n"
              "📂 File opened via association: /d/a b.md\n"
              "✅ Event emitted to frontend\n"
              "🎯 Received opened-documents run event with 0 URLs\n"
              "🎯 Received opened-documents run event with 3 URLs\n"
              "📂 File opened via association: /d/1.md\n"
              "✅ Event emitted to frontend\n"
              "📂 File opened via association: /d/2.md\n"
              "✅ Event emitted to frontend\n"
              "📂 File opened via association: /d/1.md\n"
              "✅ Event emitted to frontend\n"
              "🎯 Received opened-documents run event with 1 URLs\n"
              "📂 File opened via association: /d/late.md\n"
              "⚠️ Could not emit (frontend may not be ready yet): closed\n");
}
