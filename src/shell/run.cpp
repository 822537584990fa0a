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

void run() {
    // Diagnostics are lines; keep each whole and in order when piped.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);

    auto opened_files = std::make_shared<OpenedFiles>();
    auto print_menu_item = std::make_shared<PrintMenuItem>();

    platform::Builder builder;
    builder
        .plugin([](const platform::ServiceEnv& env) { return std::make_unique<fs::FsService>(env.post_to_main); })
        .plugin([](const platform::ServiceEnv&) {
            return std::make_unique<shell_service::ShellService>(shell_service::make_gio_desktop());
        })
        .plugin([](const platform::ServiceEnv& env) { return platform::make_dialog_service(env, "Quillane"); })
        .plugin([](const platform::ServiceEnv& env) { return platform::make_opener_service(env); })
        .plugin([](const platform::ServiceEnv& env) {
            return std::make_unique<sql::SqlService>(env.config_dir, env.post_to_main, database_migrations());
        });
    builder.manage(opened_files).manage(print_menu_item);
    builder.invoke_handler(dispatch_command).setup(setup_app);

    AppContext context = create_context_on_thread(context::build_app_context);
    auto app = builder.build(std::move(context));
    if (!app) exit_build_failed(app.error().message);
    (*app)->run(handle_run_event);
    std::unreachable();  // run ends the process
}

}  // namespace quillane::shell
