/*
 * Checks a worker pool that runs submitted tasks, each with an error callback. A throwing task
 * reports "internal error: " plus its message through the callback and later tasks still run.
 * finish lets the queued work drain before the threads end.
 */
#include "platform/core/task_queue.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace quillane;

TEST(TaskQueue, ATaskThatThrowsReportsItsErrorAndTheQueueGoesOn) {
    std::vector<std::string> seen;  // the one worker thread's, until `done`
    std::promise<void> done;
    TaskQueue queue(1);
    auto failed = [&](std::string e) { seen.push_back("failed: " + e); };
    queue.submit([&] { seen.push_back("first"); }, failed);
    queue.submit([] { throw std::runtime_error("disk on fire"); }, failed);
    queue.submit([] { throw 7; }, failed);
    // With an empty error callback the exception is dropped, and the next task still runs, as
    // "after" shows.
    queue.submit([] { throw std::runtime_error("nobody listens"); }, {});
    queue.submit(
        [&] {
            seen.push_back("after");
            done.set_value();
        },
        failed);
    done.get_future().wait();
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "failed: internal error: disk on fire",
                                              "failed: internal error: unknown exception", "after"}));
}

TEST(TaskQueue, FinishEndsTheThreadsOnceEveryQueuedTaskHasRun) {
    std::atomic<int> count = 0;
    TaskQueue queue(3);
    for (int i = 0; i < 50; ++i) queue.submit([&] { ++count; }, {});
    EXPECT_FALSE(queue.finished());
    // finish does not wait here; the loop yields until the threads are done, by which time all 50
    // increments have run.
    queue.finish();
    while (!queue.finished()) std::this_thread::yield();
    EXPECT_EQ(count.load(), 50);
}
