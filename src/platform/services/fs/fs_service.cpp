#include "fs_service.hpp"

#include "files.hpp"
#include "platform/core/args.hpp"
#include "platform/core/task_queue.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace quillane::fs {

namespace {

// Enough to overlap a folder import's reads; file reads are short.
constexpr std::size_t kWorkers = 2;

void answer_whole(const PostToMain& post, std::shared_ptr<Responder> respond, Result<Bytes> read) {
    auto bytes = std::make_shared<Result<Bytes>>(std::move(read));
    post([respond = std::move(respond), bytes] {
        if (*bytes) respond->resolve_bytes(std::move(**bytes));
        else respond->reject(bytes->error().message);
    });
}

// On a pool thread. A large file is answered with its start alone, at once:
// the page shows that, then asks for the rest in ranges (`range`), each one
// read here whole. All of it is answered before this returns, so nothing
// waits on a read that failed halfway.
void read_into_reply(const PostToMain& post, std::shared_ptr<Responder> respond, const std::string& path,
                     const std::optional<ByteRange>& range, const Scope& scope) {
    auto reader = FileReader::open(path, scope);
    if (!reader) return answer_whole(post, std::move(respond), std::unexpected(reader.error()));
    if (range) return answer_whole(post, std::move(respond), reader->read_range(*range));
    if (reader->opened_size() <= kWholeReplyBytes) return answer_whole(post, std::move(respond), reader->read_rest());
    auto start = reader->read_start(kReplyStartBytes);
    if (!start) return answer_whole(post, std::move(respond), std::unexpected(start.error()));
    if (start->size() < kReplyStartBytes)  // it shrank already
        return answer_whole(post, std::move(respond), reader->read_rest());
    auto answer =
        std::make_shared<StartOfFile>(Bytes(start->begin(), start->end()), reader->opened_size(), reader->stamp());
    post([respond = std::move(respond), answer] { respond->resolve_start_of_file(std::move(*answer)); });
}

// A whole number of bytes, up to the largest the page can send.
Result<std::uint64_t> byte_count(const Json& args, std::string_view key, std::string_view command) {
    auto value = args::required_integer(args, key, command);
    if (!value) return std::unexpected(value.error());
    if (const Json& json = args.at(std::string(key)); json.is_number_unsigned()) return json.get<std::uint64_t>();
    if (*value < 0) return fail(args::error_text(command, key, "a byte count cannot be negative"));
    return static_cast<std::uint64_t>(*value);
}

// {from, length, stamp} asks for a range of a file; none of them, for the
// file from its start.
Result<std::optional<ByteRange>> range_of(const Json& args, std::string_view command) {
    if (!args.contains("from") && !args.contains("length") && !args.contains("stamp")) return std::nullopt;
    auto from = byte_count(args, "from", command);
    if (!from) return std::unexpected(from.error());
    auto length = byte_count(args, "length", command);
    if (!length) return std::unexpected(length.error());
    if (*length < 1 || *length > kMaxRangeBytes)
        return fail(
            args::error_text(command, "length", "a range holds 1 to " + std::to_string(kMaxRangeBytes) + " bytes"));
    auto stamp = args::required_string(args, "stamp", command);
    if (!stamp) return std::unexpected(stamp.error());
    return ByteRange{static_cast<std::size_t>(*from), static_cast<std::size_t>(*length), std::move(*stamp)};
}

}  // namespace

FsService::FsService(PostToMain post_to_main)
    : m_post_to_main(std::move(post_to_main)), m_tasks(std::make_unique<TaskQueue>(kWorkers)) {}

FsService::~FsService() = default;

void FsService::invoke(Invocation call) {
    const bool read = call.command == "read_text_file";
    if (!read && call.command != "read_dir") {
        call.respond.reject("command plugin:fs|" + call.command + " not found");
        return;
    }
    auto path = args::required_string(call.args, "path", call.command);
    if (!path) {
        call.respond.reject(path.error().message);
        return;
    }
    Result<std::optional<ByteRange>> range = std::optional<ByteRange>();
    if (read) range = range_of(call.args, call.command);
    if (!range) {
        call.respond.reject(range.error().message);
        return;
    }
    // std::function needs copyable captures; the responder is shared with the
    // job and handed on to the main thread, where it is answered.
    auto respond = std::make_shared<Responder>(std::move(call.respond));
    auto failed = [post = m_post_to_main, respond](std::string error) {
        post([respond, error = std::move(error)] { respond->reject(error); });
    };
    m_tasks->submit(
        [post = m_post_to_main, respond, read, path = std::move(*path), range = std::move(*range),
         scope = std::move(call.scope)]() mutable {
            if (read) {
                read_into_reply(post, std::move(respond), path, range, scope);
            } else {
                auto entries = std::make_shared<Result<Json>>(list_dir(path, scope));
                post([respond = std::move(respond), entries] {
                    if (*entries) respond->resolve(std::move(**entries));
                    else respond->reject(entries->error().message);
                });
            }
        },
        std::move(failed));
}

}  // namespace quillane::fs
