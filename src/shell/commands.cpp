/*
 * Handles the shell's own commands from the page. dispatch_command matches the command name, reads
 * and checks its arguments, and calls a helper that acts on shared app state (the queue of opened
 * files, the print menu item, the page's save state) or on the calling window; each outcome is
 * answered through the responder. Argument errors refuse the call before anything is done. Names
 * it does not know return false with the responder untouched, so another handler can take the
 * call.
 */
#include "commands.hpp"

#include "log.hpp"
#include "platform/core/args.hpp"
#include "plugins/mac_rounded_corners.hpp"
#include "state.hpp"
#include "trash.hpp"

namespace quillane::shell {

namespace {

// Reads the optional numbers named by `keys` into `out`, in order; a value of
// the wrong type refuses the call before anything is done.
Result<void> read_numbers(const Json& args, std::string_view command, std::initializer_list<std::string_view> keys,
                          std::initializer_list<std::optional<double>*> out) {
    // keys and out pair by position and must have the same count; {"offsetX", "offsetY"} with {&x,
    // &y} fills x from offsetX and y from offsetY.
    auto target = out.begin();
    for (auto key : keys) {
        auto value = args::optional_number(args, key, command);
        // Stops at the first wrong value; the caller then only reports the failure.
        if (!value) return std::unexpected(value.error());
        **target++ = *value;
    }
    return {};
}

}  // namespace

std::vector<std::string> get_pending_files(RunningApp& app) {
    auto& opened = app.shared<OpenedFiles>();
    // The queue stays locked while it is taken; it is cleared after the move because a moved-from
    // vector is not guaranteed empty.
    auto queue = opened.paths.lock();
    std::vector<std::string> pending = std::move(*queue);
    queue->clear();
    log_line("📂 Frontend requested pending files: " + debug_list(pending));
    if (!pending.empty()) {
        // Only the first pending file is sent as an event, while all of them are answered to the
        // page.
        if (auto sent = app.emit("file-opened", pending.front()); !sent)
            log_line("⚠️ Could not emit file-opened event: " + sent.error().message);
    }
    return pending;
}

Result<void> set_print_enabled(RunningApp& app, bool enabled) {
    const std::string state = enabled ? "true" : "false";
    log_line("🔧 Setting print enabled: " + state);
    auto& record = app.shared<PrintMenuItem>();
    auto item = record.item.lock();
    // Fails while the print menu item has not been made.
    if (!*item) return fail("Print menu item not initialized");
    if (auto done = (*item)->set_enabled(enabled); !done) return fail("Failed to set enabled: " + done.error().message);
    log_line("✅ Print menu item enabled set to: " + state);
    return {};
}

Result<PrintJob> read_print_job(const Json& args) {
    constexpr std::string_view command = "print_document";
    auto output = args::optional_string(args, "output", command);
    if (!output) return std::unexpected(output.error());
    auto name = args::optional_string(args, "documentName", command);
    if (!name) return std::unexpected(name.error());
    PrintJob job;
    // "pdf" selects a PDF file; an absent output or "printer" keeps the job's default; any other
    // text, such as "fax", is refused.
    if (*output == "pdf") job.output = PrintJob::Output::PdfFile;
    else if (*output && **output != "printer")
        return fail(args::error_text(command, "output", "expected \"printer\" or \"pdf\""));
    // No documentName gives an empty name.
    job.document_name = name->value_or("");
    return job;
}

Result<void> print_document(Window& window, PrintJob job) {
    log_line("🖨️ Triggering print dialog on macOS");
    // The job is stored before the script runs, so it is in place when the page's print starts.
    window.prepare_print(std::move(job));
    if (auto done = window.eval_script("window.print();"); !done)
        return fail("Failed to access webview: " + done.error().message);
    return {};
}

Result<void> set_save_state(RunningApp& app, std::string_view state) {
    SaveState next;
    // Only these three texts are accepted, matched exactly.
    if (state == "saved") next = SaveState::saved;
    else if (state == "saving") next = SaveState::saving;
    else if (state == "unsaved") next = SaveState::unsaved;
    else
        return fail("set_save_state: state must be \"saved\", \"saving\" or \"unsaved\", not \"" + std::string(state) +
                    "\"");
    *app.shared<PageSaveState>().state.lock() = next;
    return {};
}

bool dispatch_command(RunningApp& app, Window& caller, const std::string& command, const Json& args,
                      Responder& respond) {
    // Success resolves with null; failure rejects with its message.
    auto finish = [&](Result<void> result) {
        if (result) respond.resolve(nullptr);
        else respond.reject(result.error().message);
    };

    namespace style = mac_rounded_corners;
    // Declared outside the branches because read_numbers writes into them through pointers; keys
    // that are absent leave them without value.
    std::optional<double> radius, x, y;
    if (command == "enable_rounded_corners" || command == "reposition_traffic_lights") {
        if (auto read = read_numbers(args, command, {"offsetX", "offsetY"}, {&x, &y}); !read) finish(read);
        else if (command == "enable_rounded_corners") finish(style::enable_rounded_corners(app, caller, x, y));
        else finish(style::reposition_traffic_lights(app, caller, x, y));
    } else if (command == "enable_modern_window_style") {
        auto read = read_numbers(args, command, {"cornerRadius", "offsetX", "offsetY"}, {&radius, &x, &y});
        // A failed read is passed on as the call's failure.
        finish(read ? style::enable_modern_window_style(app, caller, radius, x, y) : read);
    } else if (command == "get_pending_files") {
        respond.resolve(get_pending_files(app));
    } else if (command == "print_document") {
        auto job = read_print_job(args);
        if (!job) respond.reject(job.error().message);
        else finish(print_document(caller, std::move(*job)));
    } else if (command == "move_to_trash") {
        auto path = args::required_string(args, "path", command);
        if (!path) respond.reject(path.error().message);
        else finish(move_to_trash(*path));
    } else if (command == "set_print_enabled") {
        auto enabled = args::required_bool(args, "enabled", command);
        if (!enabled) respond.reject(enabled.error().message);
        else finish(set_print_enabled(app, *enabled));
    } else if (command == "set_save_state") {
        auto state = args::required_string(args, "state", command);
        if (!state) respond.reject(state.error().message);
        else finish(set_save_state(app, *state));
    } else {
        // Not a shell command: nothing has been answered.
        return false;
    }
    // Every branch above has answered the call.
    return true;
}

}  // namespace quillane::shell
