/*
 * Drives FsService through Invocations and checks its replies. Small files come back as Bytes,
 * folders as JSON entries and bad calls as ErrorText. A large file comes back as a StartOfFile,
 * whose stamp must be sent with each later range read. Read and list calls are answered through
 * the MainQueue poster, so the tests pump main until the reply arrives, while malformed calls are
 * answered inside invoke itself.
 */
#include "platform/services/fs/fs_service.hpp"
#include "platform/services/fs/files.hpp"
#include "support/main_queue.hpp"
#include "temp_tree.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

using quillane::testing::MainQueue;

namespace quillane::fs {
namespace {

// Holds what the responder saw: the reply, if there was one, and the thread it ran on.
struct Answer {
    std::optional<Reply> reply;
    std::thread::id thread;
};

// The scope allows every visible path. The responder captures answer by reference, so the Answer
// must outlive the reply; an Invocation dropped without an answer still calls it, with the
// dropped-call error.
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
    // The three calls post three answers, so three run_one steps must each succeed.
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(main.run_one());

    ASSERT_TRUE(read.reply && std::holds_alternative<Bytes>(*read.reply));
    EXPECT_EQ(std::get<Bytes>(*read.reply), (Bytes{'#', ' ', 'A', '\n'}));
    ASSERT_TRUE(list.reply && std::holds_alternative<Json>(*list.reply));
    EXPECT_EQ(std::get<Json>(*list.reply),
              Json::parse(R"([{"name":"a.md","isDirectory":false,"isFile":true,"isSymlink":false}])"));
    ASSERT_TRUE(forbidden.reply && std::holds_alternative<ErrorText>(*forbidden.reply));
    EXPECT_EQ(std::get<ErrorText>(*forbidden.reply).text, "forbidden path: " + tree.path(".x"));
    // All three answers, the forbidden one included, ran on the test's own thread, the one pumping
    // main.
    for (const Answer* a : {&read, &list, &forbidden}) EXPECT_EQ(a->thread, std::this_thread::get_id());
}

// Runs one call through the service and answers its reply.
Reply reply_to(FsService& service, MainQueue& main, const Json& args) {
    Answer answer;
    service.invoke(call("read_text_file", args, answer));
    // run_until pumps main until the predicate holds; if it never does, the caller gets a "no
    // answer" error instead of a crash.
    EXPECT_TRUE(main.run_until([&] { return answer.reply.has_value(); }));
    return answer.reply ? std::move(*answer.reply) : Reply(ErrorText{"no answer"});
}

std::string error_of(const Reply& reply) {
    // Any reply that is not an error reads as "(answered)", so a case that expected an error shows
    // what it got instead.
    return std::holds_alternative<ErrorText>(reply) ? std::get<ErrorText>(reply).text : "(answered)";
}

TEST(FsService, ALargeFileIsAnsweredWithItsStartThenInRangesOfThatVersion) {
    TempTree tree;
    // Being 5000 bytes over kWholeReplyBytes makes the file too large for one reply, so the first
    // answer holds only its start.
    std::string text(kWholeReplyBytes + 5000, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    const std::string file = tree.write("large.md", text);
    const std::size_t size = text.size();
    MainQueue main;
    FsService service(main.poster());

    Reply first = reply_to(service, main, {{"path", file}});
    ASSERT_TRUE(std::holds_alternative<StartOfFile>(first)) << error_of(first);
    const StartOfFile start = std::get<StartOfFile>(std::move(first));
    EXPECT_EQ(std::string(start.start.begin(), start.start.end()), text.substr(0, kReplyStartBytes));
    EXPECT_EQ(start.size, size);
    // The stamp stands for this version of the file; every range call below sends it back.
    ASSERT_FALSE(start.stamp.empty());

    // Builds range args. from and length stay Json, so the cases can pass negatives, fractions,
    // strings and values beyond size_t.
    const auto range = [&](Json from, Json length) {
        return Json{{"path", file}, {"from", std::move(from)}, {"length", std::move(length)}, {"stamp", start.stamp}};
    };
    const std::string outside = "cannot read " + file + ": the range asked for lies outside the file";
    const auto invalid = [](std::string_view key, std::string_view reason) {
        return "invalid args `" + std::string(key) + "` for command `read_text_file`: " + std::string(reason);
    };
    const std::string too_long = "a range holds 1 to " + std::to_string(kMaxRangeBytes) + " bytes";
    struct Case {
        const char* name;
        Json args;
        std::optional<std::size_t> from;  // the bytes it answers start here, or
        std::string error;                // it fails so
    };
    // A range may end exactly at the file's size but not one byte past it. Starts of 2^62 and 2^64
    // - 1 are reported as outside the file, not as invalid, and a length of 0 or over
    // kMaxRangeBytes is refused as invalid.
    for (const Case& c : std::vector<Case>{
             {"within", range(kReplyStartBytes, 70'000), kReplyStartBytes, ""},
             {"up to the end", range(size - 10, 10), size - 10, ""},
             {"the whole file", range(0, size), 0, ""},
             {"past the end", range(size - 10, 11), {}, outside},
             {"from the end on", range(size, 1), {}, outside},
             {"far past the end", range(std::int64_t{1} << 62, 1), {}, outside},
             {"empty", range(0, 0), {}, invalid("length", too_long)},
             {"over the longest", range(0, kMaxRangeBytes + 1), {}, invalid("length", too_long)},
             {"a negative length", range(0, -1), {}, invalid("length", "a byte count cannot be negative")},
             {"a negative start", range(-1, 10), {}, invalid("from", "a byte count cannot be negative")},
             {"the largest start", range(Json::parse("18446744073709551615"), 10), {}, outside},
             {"a fractional start", range(1.5, 10), {}, invalid("from", "expected an integer, found a number")},
             {"a start in text", range("0", 10), {}, invalid("from", "expected an integer, found a string")},
             {"no stamp",
              Json{{"path", file}, {"from", 0}, {"length", 10}},
              {},
              invalid("stamp", "command read_text_file missing required key stamp")},
             {"another version's stamp",
              Json{{"path", file}, {"from", 0}, {"length", 10}, {"stamp", "1:2:3:4.5"}},
              {},
              "cannot read " + file + ": it changed while it was read; open it again"},
         }) {
        SCOPED_TRACE(c.name);
        const Reply reply = reply_to(service, main, c.args);
        // A successful case answers exactly length bytes, taken from text at from.
        if (c.from) {
            ASSERT_TRUE(std::holds_alternative<Bytes>(reply)) << error_of(reply);
            const Bytes& bytes = std::get<Bytes>(reply);
            EXPECT_TRUE(std::string(bytes.begin(), bytes.end()) ==
                        text.substr(*c.from, c.args["length"].get<std::size_t>()));
        } else {
            EXPECT_EQ(error_of(reply), c.error);
        }
    }
}

TEST(FsService, ARangeOfAFileChangedSinceItsStartFails) {
    TempTree tree;
    const std::string text(kWholeReplyBytes + 5000, 'a');
    const std::string file = tree.path("large.md");
    MainQueue main;
    FsService service(main.poster());
    // Same-size rewrites may land within the clock tick of the first read:
    // the modification time is set apart by hand there.
    const auto set_modified = [&](std::time_t seconds) {
        // UTIME_OMIT leaves the access time alone; only the modification time is set, in whole
        // seconds.
        const struct timespec times[2] = {{0, UTIME_OMIT}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    for (const Case& c : std::vector<Case>{
             {"grown", [&] { std::ofstream(file, std::ios::app) << "more"; }},
             {"cut", [&] { std::filesystem::resize_file(file, text.size() - 1); }},
             {"rewritten in place, same size",
              [&] {
                  std::ofstream(file, std::ios::in | std::ios::out | std::ios::binary) << "b";
                  // The size is the same as before, so only the moved modification time tells this
                  // version apart.
                  set_modified(2'000'000'000);
              }},
             {"replaced by another file",
              [&] {
                  tree.write("other.md", text);
                  std::filesystem::rename(tree.path("other.md"), file);
                  // Size and modification time both match the first version, so the stamp has to
                  // tell the new file apart by something else.
                  set_modified(1'000'000'000);
              }},
         }) {
        SCOPED_TRACE(c.name);
        tree.write("large.md", text);
        // Each case starts from a fresh file with a known time, so the stamp taken below belongs
        // to that file.
        set_modified(1'000'000'000);
        Reply first = reply_to(service, main, {{"path", file}});
        ASSERT_TRUE(std::holds_alternative<StartOfFile>(first)) << error_of(first);
        const std::string stamp = std::get<StartOfFile>(first).stamp;
        c.change();
        // The range starts right after the bytes that the first answer carried.
        const Reply rest =
            reply_to(service, main, {{"path", file}, {"from", kReplyStartBytes}, {"length", 1000}, {"stamp", stamp}});
        EXPECT_EQ(error_of(rest), "cannot read " + file + ": it changed while it was read; open it again");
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
    // The unknown command's error names it with the plugin:fs| prefix.
    for (const Case& c : std::vector<Case>{
             {"write_text_file", {{"path", "/tmp/x"}}, "command plugin:fs|write_text_file not found"},
             {"read_text_file", Json::object(),
              "invalid args `path` for command `read_text_file`: command read_text_file missing required key path"},
         }) {
        Answer answer;
        // main is not pumped: an unknown command and a missing path are answered during invoke, so
        // the reply is already there when it returns.
        service.invoke(call(c.command, c.args, answer));
        ASSERT_TRUE(answer.reply && std::holds_alternative<ErrorText>(*answer.reply)) << c.command;
        EXPECT_EQ(std::get<ErrorText>(*answer.reply).text, c.error);
    }
}

}  // namespace
}  // namespace quillane::fs
