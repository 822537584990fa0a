#pragma once

#include "platform/app/context.hpp"

#include <functional>
#include <string>

namespace quillane::shell {

// Starts `body` on a new thread with the given stack size and name, and waits
// for it. Returns 0, or the error number when the thread could not be started.
using ThreadRunner = std::function<int(std::size_t stack_size, const char* name, std::function<void()> body)>;
int run_on_thread(std::size_t stack_size, const char* name, std::function<void()> body);

inline constexpr std::size_t kContextStackSize = 8 * 1024 * 1024;

// Builds the application context on a thread of its own with an 8 MiB stack.
// Stops the program (status 101, message on standard error) when the thread
// cannot be started or the building fails.
AppContext create_context_on_thread(const std::function<AppContext()>& build,
                                    const ThreadRunner& runner = run_on_thread);

// Stops the program after the application could not be built.
[[noreturn]] void exit_build_failed(const std::string& reason);

}  // namespace quillane::shell
