#include "startup.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>

namespace quillane::shell {

namespace {

[[noreturn]] void die(const std::string& message) {
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::exit(101);
}

}  // namespace

int run_on_thread(std::size_t stack_size, const char* name, std::function<void()> body) {
    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr)) return rc;
    if (int rc = pthread_attr_setstacksize(&attr, stack_size)) {
        pthread_attr_destroy(&attr);
        return rc;
    }
    struct Start {
        std::function<void()> body;
        const char* name;
    } start{std::move(body), name};
    pthread_t thread;
    const int rc = pthread_create(
        &thread, &attr,
        [](void* arg) -> void* {
            auto* s = static_cast<Start*>(arg);
            // Linux keeps at most 15 bytes of a thread's name; a name that does
            // not take is only cosmetic.
            (void)pthread_setname_np(pthread_self(), s->name);
            s->body();
            return nullptr;
        },
        &start);
    pthread_attr_destroy(&attr);
    if (rc) return rc;
    pthread_join(thread, nullptr);
    return 0;
}

AppContext create_context_on_thread(const std::function<AppContext()>& build, const ThreadRunner& runner) {
    std::optional<AppContext> context;
    const int rc = runner(kContextStackSize, "gen-app-context", [&] {
        try {
            context = build();
        } catch (const std::exception&) {
            context.reset();
        }
    });
    if (rc) die(std::string("unable to create thread with 8MiB stack: ") + std::strerror(rc));
    if (!context) die("the generated application context failed during its creation");
    return std::move(*context);
}

void exit_build_failed(const std::string& reason) { die("error while building the application: " + reason); }

}  // namespace quillane::shell
