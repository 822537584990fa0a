#include "support/main_queue.hpp"
#include "platform/services/fs/fs_service.hpp"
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
