#include "run.hpp"

#include "commands.hpp"
#include "context/build_app_context.hpp"
#include "menu.hpp"
#include "migrations.hpp"
#include "platform/gtk/application.hpp"
#include "platform/gtk/dialog_service.hpp"
#include "platform/services/fs/fs_service.hpp"
#include "platform/services/shell/shell_service.hpp"
#include "platform/services/sql/sql_service.hpp"
#include "run_event.hpp"
#include "startup.hpp"
#include "state.hpp"

#include <cstdio>
#include <utility>

namespace quillane::shell {

namespace {

// Closing waits while the page stores a change and asks when one could not be
// stored, so that nothing the user did is lost without a word.
platform::CloseGuard save_guard() {
    return platform::CloseGuard{
        .answer =
            [](RunningApp& app) {
                switch (*app.shared<PageSaveState>().state.lock()) {
                    case SaveState::saved:
                        return platform::CloseAnswer::close;
                    case SaveState::saving:
                        return platform::CloseAnswer::wait;
                    case SaveState::unsaved:
                        break;
                }
                return platform::CloseAnswer::ask;
            },
        .question =
            {
                .heading = "Quit with unsaved changes?",
                .detail =
                    "Quillane could not store your latest changes to the library yet. If you quit now, they are lost.",
                .keep_label = "Keep Open",
                .close_label = "Quit Anyway",
            },
    };
}

}  // namespace

int run() {
    // Diagnostics are lines; keep each whole and in order when piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    auto opened_files = std::make_shared<OpenedFiles>();
    auto print_menu_item = std::make_shared<PrintMenuItem>();

    platform::Builder builder;
    builder
        .add_service([](const platform::ServiceEnv& env) { return std::make_unique<fs::FsService>(env.post_to_main); })
        .add_service([](const platform::ServiceEnv&) {
            return std::make_unique<shell_service::ShellService>(shell_service::make_gio_desktop());
        })
        .add_service([](const platform::ServiceEnv& env) { return platform::make_dialog_service(env, "Quillane"); })
        .add_service([](const platform::ServiceEnv& env) { return platform::make_opener_service(env); })
        .add_service([](const platform::ServiceEnv& env) {
            return std::make_unique<sql::SqlService>(env.config_dir, env.post_to_main, database_migrations());
        });
    builder.share(opened_files).share(print_menu_item).share(std::make_shared<PageSaveState>());
    builder.handle_commands(dispatch_command).on_start(setup_app).close_guard(save_guard());

    AppContext context = create_context_on_thread(context::build_app_context);
    auto app = builder.build(std::move(context));
    if (!app) exit_build_failed(app.error().message);
    // Returning ends the application here, with the services: their workers
    // finish the statement under way and are joined.
    return (*app)->run(handle_run_event);
}

}  // namespace quillane::shell
