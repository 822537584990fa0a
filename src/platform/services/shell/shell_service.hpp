#pragma once

#include "desktop.hpp"
#include "platform/core/invocation.hpp"

#include <memory>

namespace quillane::shell_service {

// The process service "shell". Nothing is ever spawned: "execute" {program,
// args, options?} accepts only what its scope allows, and the one program the
// permission list names ("open" with "-R" and a path) is carried out as a
// reveal in the file manager; "open" {path, with?} hands a web, mail or
// telephone link to the desktop's default handler. Main thread only.
class ShellService final : public Service {
public:
    explicit ShellService(std::unique_ptr<Desktop> desktop);

    std::string_view name() const override { return "shell"; }
    void invoke(Invocation call) override;

private:
    void execute(Invocation& call);
    void open(Invocation& call);

    std::unique_ptr<Desktop> m_desktop;
};

}  // namespace quillane::shell_service
