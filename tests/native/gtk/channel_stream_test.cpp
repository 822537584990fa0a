#include "platform/gtk/channel_stream.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

namespace quillane::gtk {
namespace {

// Bytes that report when they are freed.
struct Watched {
    OwnedBytes bytes;
    std::shared_ptr<bool> freed = std::make_shared<bool>(false);
};

Watched watched_bytes(std::size_t size) {
    auto* data = new std::vector<std::uint8_t>(size);
    std::iota(data->begin(), data->end(), std::uint8_t{0});
    Watched out;
    struct Owner {
        std::vector<std::uint8_t>* data;
        std::shared_ptr<bool> freed;
    };
    auto* owner = new Owner{data, out.freed};
    out.bytes = OwnedBytes(g_bytes_new_with_free_func(
        data->data(), data->size(),
        [](gpointer p) {
            auto* owner = static_cast<Owner*>(p);
            *owner->freed = true;
            delete owner->data;
            delete owner;
        },
        owner));
    return out;
}

struct ReadResult {
    gssize count = 0;
    OwnedError error;
    bool other_work_done = false;  // whether `other_work` had run when the read completed
};

// One asynchronous read, driven on the default main context until it is done.
ReadResult read_once(GInputStream* stream, std::vector<std::uint8_t>& buffer, GCancellable* cancellable = nullptr,
                     bool cancel_before_it_completes = false, const bool* other_work = nullptr) {
    struct Pending {
        std::optional<ReadResult> result;
        const bool* other_work;
    } pending{std::nullopt, other_work};
    // The reader asks for a high priority; the stream completes at its own.
    g_input_stream_read_async(
        stream, buffer.data(), buffer.size(), G_PRIORITY_HIGH, cancellable,
        [](GObject* source, GAsyncResult* res, gpointer data) {
            auto& pending = *static_cast<Pending*>(data);
            auto& out = pending.result.emplace();
            out.count = g_input_stream_read_finish(G_INPUT_STREAM(source), res, out.error.out());
            out.other_work_done = pending.other_work && *pending.other_work;
        },
        &pending);
    auto& result = pending.result;
    if (cancel_before_it_completes) g_cancellable_cancel(cancellable);
    while (!result) g_main_context_iteration(nullptr, TRUE);
    return std::move(*result);
}

TEST(ChannelStream, ASlowReaderGetsEveryByteInOrderAndWorkAboveTheStreamRunsFirst) {
    constexpr std::size_t kSize = 100'000;
    Watched source = watched_bytes(kSize);
    const auto stream = channel_stream_new(std::move(source.bytes), G_PRIORITY_HIGH_IDLE + 30);

    std::vector<std::uint8_t> received;
    std::vector<std::uint8_t> buffer(8192 - 7);  // pieces that do not divide the size
    for (int reads = 1;; ++reads) {
        // A redraw falls due with every read: it runs before the read completes.
        bool redrawn = false;
        g_idle_add_full(
            G_PRIORITY_HIGH_IDLE + 20, [](gpointer done) { return *static_cast<bool*>(done) = true, G_SOURCE_REMOVE; },
            &redrawn, nullptr);
        ReadResult result = read_once(stream.get(), buffer, nullptr, false, &redrawn);
        ASSERT_FALSE(result.error) << result.error.get()->message;
        EXPECT_TRUE(result.other_work_done) << "read " << reads << " completed ahead of the redraw";
        while (!redrawn) g_main_context_iteration(nullptr, TRUE);
        if (result.count == 0) break;
        received.insert(received.end(), buffer.begin(), buffer.begin() + result.count);
        // The reader takes its time: the main loop turns between reads.
        for (int i = 0; i < 3; ++i) g_main_context_iteration(nullptr, FALSE);
    }

    ASSERT_EQ(received.size(), kSize);
    for (std::size_t i = 0; i < kSize; ++i) ASSERT_EQ(received[i], static_cast<std::uint8_t>(i)) << "at " << i;
    EXPECT_FALSE(*source.freed) << "the bytes belong to the stream until it goes";
}

TEST(ChannelStream, ACancelledReadFailsAndLetsTheBytesGoWhileTheStreamIsStillHeld) {
    Watched source = watched_bytes(50'000);
    const auto stream = channel_stream_new(std::move(source.bytes), G_PRIORITY_DEFAULT_IDLE);
    std::vector<std::uint8_t> buffer(8192);

    const ReadResult first = read_once(stream.get(), buffer);
    ASSERT_EQ(first.count, 8192);

    const auto cancellable = GRef<GCancellable>::adopt(g_cancellable_new());
    const ReadResult cancelled = read_once(stream.get(), buffer, cancellable.get(), true);
    ASSERT_TRUE(cancelled.error);
    EXPECT_TRUE(g_error_matches(cancelled.error.get(), G_IO_ERROR, G_IO_ERROR_CANCELLED));
    EXPECT_TRUE(*source.freed);
}

TEST(ChannelStream, TheBytesGoWithTheLastReferenceEvenWithAReadPending) {
    Watched source = watched_bytes(50'000);
    auto stream = channel_stream_new(std::move(source.bytes), G_PRIORITY_DEFAULT_IDLE);
    std::vector<std::uint8_t> buffer(8192);
    bool called = false;
    // The reader drops its reference as soon as it has asked (a web view
    // going away); the pending read keeps the stream until it has answered.
    g_input_stream_read_async(
        stream.get(), buffer.data(), buffer.size(), G_PRIORITY_DEFAULT, nullptr,
        [](GObject*, GAsyncResult*, gpointer data) { *static_cast<bool*>(data) = true; }, &called);
    stream = {};
    EXPECT_FALSE(*source.freed);
    while (!called) g_main_context_iteration(nullptr, TRUE);
    while (g_main_context_iteration(nullptr, FALSE)) {}
    EXPECT_TRUE(*source.freed);
}

}  // namespace
}  // namespace quillane::gtk
