/*
 * Exercises shell::dispatch_command against a FakeApp whose registry holds the opened-files queue,
 * the print menu item slot and the page save state. call wraps one dispatch: it records the reply
 * the Responder receives and answers commands that were not handled itself. Stdout is captured and
 * compared, because the commands log fixed lines and an argument error must print nothing. The
 * tests cover argument decoding, exact-name matching, draining the pending-files queue and its
 * file-opened event, the print item before and after setup_app, print jobs, and the pure
 * pdf_destination helper.
 */
#include "shell/commands.hpp"
#include "fake_app.hpp"
#include "shell/menu.hpp"
#include "shell/state.hpp"

#include <gtest/gtest.h>

using namespace quillane;
using quillane::testing::FakeApp;

namespace {

// handled records whether dispatch recognised the name; reply stays empty until the responder is
// called.
struct Answer {
    bool handled = false;
    std::optional<Reply> reply;
};

class ShellCommands : public ::testing::Test {
protected:
    ShellCommands() {
        // The state objects are held as shared pointers, so tests inspect the same instances the
        // commands change.
        app.registry.add(opened);
        app.registry.add(print);
        app.registry.add(save_state);
    }

    Answer call(const std::string& command, const char* args_json) {
        Answer answer;
        // The responder writes into answer by reference; answer outlives the dispatch because it
        // is returned only afterwards.
        Responder respond([&](Reply r) { answer.reply = std::move(r); });
        answer.handled = shell::dispatch_command(app, app.main, command, Json::parse(args_json), respond);
        if (!answer.handled) respond.answer(Json("unanswered"));  // keep the responder from rejecting on drop
        return answer;
    }

    // Replaces the whole queue under its lock.
    void queue(std::vector<std::string> paths) { *opened->paths.lock() = std::move(paths); }

    FakeApp app;
    std::shared_ptr<shell::OpenedFiles> opened = std::make_shared<shell::OpenedFiles>();
    std::shared_ptr<shell::PrintMenuItem> print = std::make_shared<shell::PrintMenuItem>();
    std::shared_ptr<shell::PageSaveState> save_state = std::make_shared<shell::PageSaveState>();
};

}  // namespace

TEST_F(ShellCommands, DecodesArgumentsOfTheSixCommands) {
    // setup_app creates the print menu item; without it set_print_enabled answers an error, as
    // PrintItemSwitchesOnlyOnceCreated shows.
    ASSERT_TRUE(shell::setup_app(app));
    struct Case {
        const char* command;
        const char* args;
        bool ok;
        // Empty for successes; find of an empty string always matches, so these cases never fail
        // that check.
        const char* error_mentions;  // for failures: the key the error names
    };
    // Wrong JSON types and words outside a fixed set are rejected. null counts as missing for a
    // required flag, but as absent for optional offsets. Unknown keys such as "ignored" are
    // accepted.
    const Case cases[] = {
        {"enable_rounded_corners", R"({})", true, ""},
        {"enable_rounded_corners", R"({"offsetX": "3"})", false, "offsetX"},
        {"enable_modern_window_style", R"({"windowLabel": "main", "cornerRadius": 12, "offsetX": -8, "offsetY": -4})",
         true, ""},
        {"enable_modern_window_style", R"({"cornerRadius": true})", false, "cornerRadius"},
        {"reposition_traffic_lights", R"({"window": "main", "offsetX": null, "offsetY": 3})", true, ""},
        {"reposition_traffic_lights", R"({"offsetY": [1]})", false, "offsetY"},
        {"get_pending_files", R"({"ignored": 1})", true, ""},
        {"print_document", R"({})", true, ""},
        {"print_document", R"({"output": "pdf", "documentName": "a.md"})", true, ""},
        {"print_document", R"({"output": "fax"})", false, "output"},
        {"print_document", R"({"documentName": 3})", false, "documentName"},
        {"set_print_enabled", R"({"enabled": true})", true, ""},
        {"set_print_enabled", R"({})", false, "enabled"},
        {"set_print_enabled", R"({"enabled": null})", false, "enabled"},
        {"set_print_enabled", R"({"enabled": "true"})", false, "enabled"},
        {"set_save_state", R"({"state": "saving"})", true, ""},
        {"set_save_state", R"({"state": "lost"})", false, "state"},
        {"set_save_state", R"({"state": true})", false, "state"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        auto answer = call(c.command, c.args);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Every listed command is recognised even with bad arguments; the failure comes back as an
        // ErrorText reply, not as unhandled.
        ASSERT_TRUE(answer.handled) << c.command;
        ASSERT_TRUE(answer.reply) << c.command;
        if (c.ok) {
            EXPECT_TRUE(std::holds_alternative<Json>(*answer.reply)) << c.command << " " << c.args;
        } else {
            ASSERT_TRUE(std::holds_alternative<ErrorText>(*answer.reply)) << c.command << " " << c.args;
            const auto& text = std::get<ErrorText>(*answer.reply).text;
            EXPECT_NE(text.find(c.error_mentions), std::string::npos) << text;
            // The error names both the command and the offending key.
            EXPECT_NE(text.find(c.command), std::string::npos) << text;
            EXPECT_EQ(out, "") << "an argument error runs nothing";
        }
    }
}

TEST_F(ShellCommands, SaveStateKeepsWhatThePageLastSaid) {
    // The state starts as saved before the page has said anything.
    EXPECT_EQ(*save_state->state.lock(), shell::SaveState::saved);
    for (auto [word, state] :
         {std::pair{"saving", shell::SaveState::saving}, std::pair{"unsaved", shell::SaveState::unsaved},
          std::pair{"saved", shell::SaveState::saved}}) {
        call("set_save_state", (R"({"state": ")" + std::string(word) + R"("})").c_str());
        EXPECT_EQ(*save_state->state.lock(), state) << word;
    }
    // An unknown word is rejected, so the state stays at the last accepted value, saved.
    call("set_save_state", R"({"state": "unknown"})");
    EXPECT_EQ(*save_state->state.lock(), shell::SaveState::saved);
}

TEST_F(ShellCommands, OnlyExactNamesAreHandled) {
    // Matching is case- and whitespace-sensitive. Plugin-style names and the empty name are not
    // handled, so call answers them itself.
    for (const char* name : {"Get_pending_files", " get_pending_files", "get_pending_files ", "plugin:fs|read_dir", ""})
        EXPECT_FALSE(call(name, "{}").handled) << '"' << name << '"';
}

TEST_F(ShellCommands, PendingFilesEmptyTheQueueAndAnnounceTheFirstPath) {
    // The second path has a quote, a backslash and a newline, to show how the log escapes them.
    queue({"/docs/a b.md", "/docs/q\"\\x\n.md"});
    ::testing::internal::CaptureStdout();
    auto first = call("get_pending_files", "{}");
    // The first call drained the queue, so the second answers an empty array.
    auto second = call("get_pending_files", "{}");
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(std::get<Json>(*first.reply), Json({"/docs/a b.md", "/docs/q\"\\x\n.md"}));
    EXPECT_EQ(std::get<Json>(*second.reply), Json::array());
    // Only the call that found paths emits the event, and it carries the first path only.
    ASSERT_EQ(app.emitted.size(), 1u);
    EXPECT_EQ(app.emitted[0].event, "file-opened");
    EXPECT_EQ(app.emitted[0].payload, Json("/docs/a b.md"));
    EXPECT_EQ(out,
              "📂 Frontend requested pending files: [\"/docs/a b.md\", \"/docs/q\\\"\\\\x\\n.md\"]\n"
              "📂 Frontend requested pending files: []\n");
}

TEST_F(ShellCommands, PendingFilesStillAnswerWhenTheEventCannotBeSent) {
    queue({"/a.md"});
    // Makes the fake's emit fail with this text.
    app.emit_error = "no page";
    ::testing::internal::CaptureStdout();
    auto answer = call("get_pending_files", "{}");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::get<Json>(*answer.reply), Json({"/a.md"}));
    EXPECT_NE(out.find("⚠️ Could not emit file-opened event: no page\n"), std::string::npos);
    // The queue is emptied even though the event could not be sent.
    EXPECT_TRUE(opened->paths.lock()->empty());
}

TEST_F(ShellCommands, PrintItemSwitchesOnlyOnceCreated) {
    ::testing::internal::CaptureStdout();
    // Before setup_app the slot is empty, so this fails after logging its first line.
    auto early = call("set_print_enabled", R"({"enabled": true})");
    ASSERT_TRUE(shell::setup_app(app));
    auto enabled = call("set_print_enabled", R"({"enabled": true})");
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(std::get<ErrorText>(*early.reply).text, "Print menu item not initialized");
    EXPECT_EQ(std::get<Json>(*enabled.reply), Json(nullptr));
    // The slot holds the created item, now switched on by the second call.
    EXPECT_TRUE((*print->item.lock())->enabled());
    EXPECT_EQ(out,
              "🔧 Setting print enabled: true\n"
              "🚀 App setup started\n"
              "🔧 Setting print enabled: true\n"
              "✅ Print menu item enabled set to: true\n");
}

TEST_F(ShellCommands, SaveAsPdfPreparesAPdfJobNamedAfterTheDocumentBeforeThePagePrints) {
    ::testing::internal::CaptureStdout();
    auto ok = call("print_document", R"({"output": "pdf", "documentName": "Guide v2.md"})");
    (void)::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::get<Json>(*ok.reply), Json(nullptr));
    ASSERT_TRUE(app.main.print_job);
    EXPECT_EQ(app.main.print_job->output, PrintJob::Output::PdfFile);
    EXPECT_EQ(app.main.print_job->document_name, "Guide v2.md");
    // The job is in place before the page's print function runs, so the dialog can pick it up.
    EXPECT_EQ(app.main.scripts, std::vector<std::string>{"window.print();"});
}

TEST(PdfDestination, TheDocumentsNameInTheDocumentsFolderElseHome) {
    struct Case {
        const char* name;
        std::optional<std::string> documents;
        PdfDestination expected;
    };
    const Case cases[] = {
        {"guide.md", "/home/u/Documents", {"/home/u/Documents", "guide"}},
        {"guide.md", std::nullopt, {"/home/u", "guide"}},
        {"release notes.v2.markdown", "/d", {"/d", "release notes.v2"}},
        {"README", "/d", {"/d", "README"}},
        {".md", "/d", {"/d", ".md"}},
        {"a/b.md", "/d", {"/d", "a-b"}},
        {" ", "/d", {"/d", "Document"}},
        {"", "/d", {"/d", "Document"}},
    };
    // The folder is the documents folder when known, else home. The name loses its last extension
    // and gets slashes as dashes; a blank name becomes "Document", and ".md" stays whole. Example:
    // "release notes.v2.markdown" gives "release notes.v2".
    for (const auto& c : cases) EXPECT_EQ(pdf_destination(c.name, c.documents, "/home/u"), c.expected) << c.name;
}

TEST_F(ShellCommands, PrintDocumentRunsThePagePrintFunction) {
    ::testing::internal::CaptureStdout();
    auto ok = call("print_document", "{}");
    // Marks the window as gone, so reaching it fails.
    app.main.gone = true;
    auto gone = call("print_document", "{}");
    const std::string out = ::testing::internal::GetCapturedStdout();

    EXPECT_EQ(std::get<Json>(*ok.reply), Json(nullptr));
    EXPECT_EQ(app.main.scripts, std::vector<std::string>{"window.print();"});
    ASSERT_TRUE(app.main.print_job);
    EXPECT_EQ(app.main.print_job->output, PrintJob::Output::Printer);
    // The log line appears for both calls, so it is printed before the window is reached. Without
    // an output argument the job targets the printer.
    EXPECT_EQ(std::get<ErrorText>(*gone.reply).text, "Failed to access webview: WebviewGone");
    EXPECT_EQ(out, "🖨️ Triggering print dialog on macOS\n🖨️ Triggering print dialog on macOS\n");
}
