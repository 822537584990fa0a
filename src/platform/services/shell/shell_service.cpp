#include "shell_service.hpp"

#include "platform/core/args.hpp"
#include "process_scope.hpp"

#include <memory>

namespace quillane::shell_service {

ShellService::ShellService(std::unique_ptr<Desktop> desktop) : m_desktop(std::move(desktop)) {}

void ShellService::invoke(Invocation call) {
    if (call.command == "execute") return execute(call);
    if (call.command == "open") return open(call);
    call.respond.reject("command plugin:shell|" + call.command + " not found");
}

void ShellService::execute(Invocation& call) {
    auto program = args::required_string(call.args, "program", call.command);
    if (!program) return call.respond.reject(program.error().message);
    const Json page_args = call.args.is_object() ? call.args.value("args", Json()) : Json();
    auto command = match_execute_scope(*program, page_args, call.scope);
    if (!command) return call.respond.reject(command.error().message);

    // "open -R <path>" is the macOS way to show a file in its folder; it is
    // the only run this service knows how to carry out. A program of that
    // name here would be something else entirely, so none is started.
    if (command->cmd != "open" || command->args.size() != 2 || command->args[0] != "-R")
        return call.respond.reject("Scoped command " + *program + " cannot be run on this system");
    const std::string& path = command->args[1];
    if (auto checked = check_reveal_path(path); !checked) return call.respond.reject(checked.error().message);
    // A reveal that no program could carry out is refused, not reported as
    // a run that went well.
    auto respond = std::make_shared<Responder>(std::move(call.respond));
    m_desktop->reveal(path, [respond](Result<void> revealed) {
        if (!revealed) return respond->reject(revealed.error().message);
        Json output = Json::object();
        output["code"] = 0;
        output["signal"] = nullptr;
        output["stdout"] = "";
        output["stderr"] = "";
        respond->resolve(std::move(output));
    });
}

void ShellService::open(Invocation& call) {
    auto target = args::required_string(call.args, "path", call.command);
    if (!target) return call.respond.reject(target.error().message);
    auto with = args::optional_string(call.args, "with", call.command);
    if (!with) return call.respond.reject(with.error().message);
    if (*with) return call.respond.reject("opening with a chosen program is not allowed");
    if (auto checked = check_open_target(*target); !checked) return call.respond.reject(checked.error().message);
    if (auto opened = m_desktop->open_uri(*target); !opened) return call.respond.reject(opened.error().message);
    call.respond.resolve(nullptr);
}

}  // namespace quillane::shell_service
