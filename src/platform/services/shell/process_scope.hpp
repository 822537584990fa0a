#pragma once

#include "platform/core/invocation.hpp"
#include "platform/core/json.hpp"
#include "platform/core/result.hpp"

#include <string>
#include <string_view>
#include <vector>

// Pure checks of the process service: what "execute" may run and what
// "open" may open.
namespace quillane::shell_service {

struct ScopedCommand {
    std::string cmd;
    std::vector<std::string> args;
};

// Matches a run request against the allowed entries of the scope
// ({name, cmd, args}). The entry's `args` decides the arguments: true passes
// the page's arguments, a list builds one argument per element (a text is
// fixed, {validator} takes the page's argument at that position if it
// matches the pattern as a whole), anything else gives none.
Result<ScopedCommand> match_execute_scope(std::string_view program, const Json& page_args, const Scope& scope);

// A path that may be revealed: absolute, without NUL or hidden components,
// and present on disk.
Result<void> check_reveal_path(const std::string& path);

// A link that may be handed to the default handler: it starts like a mail,
// telephone or web link, parses as a URI with one of exactly those schemes,
// and holds no white space or control character.
Result<void> check_open_target(std::string_view target);

}  // namespace quillane::shell_service
