#include "platform/services/fs/fs_service.hpp"
#include "support/main_queue.hpp"
#include "temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

using quillane::testing::MainQueue;

namespace quillane::fs {
namespace {

struct Answer {
    std::optional<Reply> reply;
    std::thread::id thread;
};

Invocation call(std::string command, Json args, Answer& answer) {
    Invocation invocation;
    invocation.command = std::move(command);
    invocation.args = std::move(args);
    invocation.scope.allow.push_back(Json::parse(R"({"path":"**"})"));
    invocation.respond = Responder([&answer](Reply reply) {
        answer.reply = std::move(reply);
        answer.thread = std::this_thread::get_id();
    });
    return invocation;
}

TEST(FsService, AnswersOnTheMainThreadWithBytesOrEntries) {
    TempTree tree;
    const std::string file = tree.write("notes/a.md", "# A\n");
    MainQueue main;
    FsService service(main.poster());

    Answer read, list, forbidden;
    service.invoke(call("read_text_file", {{"path", file}}, read));
    service.invoke(call("read_dir", {{"path", tree.path("notes")}}, list));
    service.invoke(call("read_text_file", {{"path", tree.path(".x")}}, forbidden));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(main.run_one());

    ASSERT_TRUE(read.reply && std::holds_alternative<Bytes>(*read.reply));
    EXPECT_EQ(std::get<Bytes>(*read.reply), (Bytes{'#', ' ', 'A', '\n'}));
    ASSERT_TRUE(list.reply && std::holds_alternative<Json>(*list.reply));
    EXPECT_EQ(std::get<Json>(*list.reply),
              Json::parse(R"([{"name":"a.md","isDirectory":false,"isFile":true,"isSymlink":false}])"));
    ASSERT_TRUE(forbidden.reply && std::holds_alternative<ErrorText>(*forbidden.reply));
    EXPECT_EQ(std::get<ErrorText>(*forbidden.reply).text, "forbidden path: " + tree.path(".x"));
    for (const Answer* a : {&read, &list, &forbidden}) EXPECT_EQ(a->thread, std::this_thread::get_id());
}

TEST(FsService, ALargeFileIsAnsweredWithItsStartWhileTheRestFollows) {
    TempTree tree;
    std::string text(kWholeReplyBytes + 5000, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string file = tree.write("large.md", text);
    const Bytes whole(text.begin(), text.end());
    MainQueue main;
    FsService service(main.poster());

    // Each read's rest is taken at a different moment: before it is settled,
    // after it, or never (the page went away and its channels with it).
    enum class Taken { Early, Late, Never };
    for (const Taken taken : {Taken::Early, Taken::Late, Taken::Never}) {
        Answer answer;
        service.invoke(call("read_text_file", {{"path", file}}, answer));
        ASSERT_TRUE(main.run_until([&] { return answer.reply.has_value(); }));
        ASSERT_TRUE(std::holds_alternative<StartOfBytes>(*answer.reply));
        StartOfBytes start = std::get<StartOfBytes>(std::move(*answer.reply));
        answer.reply.reset();
        EXPECT_EQ(start.start, Bytes(whole.begin(), whole.begin() + kReplyStartBytes));
        EXPECT_EQ(start.size, whole.size());
        ASSERT_TRUE(start.rest);

        std::optional<Result<Bytes>> rest;
        const auto take = [&] {
            start.rest->when_settled([&rest](Result<Bytes> outcome) { rest = std::move(outcome); });
        };
        if (taken == Taken::Early) take();
        std::weak_ptr<BytesToFollow> left = start.rest;
        if (taken == Taken::Never) start.rest.reset();
        // The rest is settled on this thread.
        ASSERT_TRUE(main.run_until([&] { return left.expired() || (start.rest && start.rest.use_count() == 1); }));
        if (taken == Taken::Late) take();
        if (taken == Taken::Never) continue;
        ASSERT_TRUE(rest.has_value());
        ASSERT_TRUE(rest->has_value()) << rest->error().message;
        EXPECT_TRUE(**rest == whole);
    }
}

TEST(FsService, RejectsBadCallsAtOnce) {
    MainQueue main;
    FsService service(main.poster());
    struct Case {
        std::string command;
        Json args;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {"write_text_file", {{"path", "/tmp/x"}}, "command plugin:fs|write_text_file not found"},
             {"read_text_file", Json::object(),
              "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
         }) {
        Answer answer;
        service.invoke(call(c.command, c.args, answer));
        ASSERT_TRUE(answer.reply && std::holds_alternative<ErrorText>(*answer.reply)) << c.command;
        EXPECT_EQ(std::get<ErrorText>(*answer.reply).text, c.error);
    }
}

}  // namespace
}  // namespace quillane::fs
