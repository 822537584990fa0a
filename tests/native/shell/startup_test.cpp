/*
 * Tests building the application context on a dedicated thread, and the fatal exits when startup
 * fails. create_context_on_thread runs the given builder on a new thread and returns the context
 * it builds. A thread that cannot be started, a builder that throws, or a failed build each end
 * the process with code 101 and a message naming the cause.
 */
#include "shell/startup.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <stdexcept>

using namespace quillane;

TEST(Startup, ContextIsBuiltOnANamedThreadWithAnEightMebibyteStack) {
    std::size_t stack = 0;
    char name[16] = {};
    // The builder reads the stack size and name of the thread it runs on, so the assertions
    // describe that thread and not the test's.
    AppContext context = shell::create_context_on_thread([&] {
        pthread_attr_t attr;
        pthread_getattr_np(pthread_self(), &attr);
        pthread_attr_getstacksize(&attr, &stack);
        pthread_attr_destroy(&attr);
        pthread_getname_np(pthread_self(), name, sizeof name);
        AppContext c;
        c.config.identifier = "built";
        return c;
    });
    EXPECT_EQ(context.config.identifier, "built");
    // At least 8 MiB, because the system may round the requested stack size up.
    EXPECT_GE(stack, 8u * 1024 * 1024);
    EXPECT_STREQ(name, "gen-app-context");
}

using StartupDeathTest = ::testing::Test;

TEST(StartupDeathTest, FatalStartFailuresExitWith101) {
    // The threadsafe style runs the test binary again for each death check instead of forking a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A thread starter that returns EAGAIN makes thread creation fail, and the message carries
    // that errno's text.
    auto cannot_start = [](std::size_t, const char*, std::function<void()>) { return EAGAIN; };
    EXPECT_EXIT(shell::create_context_on_thread([] { return AppContext{}; }, cannot_start),
                ::testing::ExitedWithCode(101),
                "unable to create thread with 8MiB stack: Resource temporarily unavailable");
    EXPECT_EXIT(shell::create_context_on_thread([]() -> AppContext { throw std::runtime_error("boom"); }),
                ::testing::ExitedWithCode(101), "generated application context failed during its creation");
    EXPECT_EXIT(shell::exit_build_failed("no display"), ::testing::ExitedWithCode(101),
                "error while building the application: no display");
}
