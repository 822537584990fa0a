#include "fs_service.hpp"

#include "files.hpp"
#include "platform/core/args.hpp"
#include "platform/core/task_queue.hpp"

namespace quillane::fs {

namespace {

// Enough to overlap a folder import's reads; file reads are short.
constexpr std::size_t kWorkers = 2;

constexpr std::size_t kReadStepBytes = 4 * 1024 * 1024;

void answer_whole(const PostToMain& post, std::shared_ptr<Responder> respond, Result<Bytes> read) {
    auto bytes = std::make_shared<Result<Bytes>>(std::move(read));
    post([respond = std::move(respond), bytes] {
        if (*bytes) respond->resolve_bytes(std::move(**bytes));
        else respond->reject(bytes->error().message);
    });
}

// On a pool thread. A large file is answered as soon as its start is read:
// the page shows that while the rest is read here. Whatever fails before the
// answer rejects the call; what fails after it fails the rest.
void read_into_reply(const PostToMain& post, std::shared_ptr<Responder> respond, const std::string& path,
                     const Scope& scope) {
    auto reader = FileReader::open(path, scope);
    if (!reader) return answer_whole(post, std::move(respond), std::unexpected(reader.error()));
    if (reader->opened_size() <= kWholeReplyBytes)
        return answer_whole(post, std::move(respond), reader->read_rest(FileReader::Shorter::Accepted));
    auto start = reader->read_start(kReplyStartBytes);
    if (!start) return answer_whole(post, std::move(respond), std::unexpected(start.error()));
    if (start->size() < kReplyStartBytes)  // it shrank already
        return answer_whole(post, std::move(respond), reader->read_rest(FileReader::Shorter::Accepted));

    // The main thread's hold on the rest is the last: whatever waits for it
    // there lets go there.
    auto rest = std::make_shared<BytesToFollow>();
    post([respond = std::move(respond),
          answer = std::make_shared<StartOfBytes>(Bytes(start->begin(), start->end()), reader->opened_size(), rest)] {
        respond->resolve_bytes_to_follow(std::move(*answer));
    });
    // In steps, so that a read the page has given up (a newer selection)
    // stops early.
    Result<Bytes> read = fail("the answer was given up");
    for (std::size_t next = kReplyStartBytes + kReadStepBytes;; next += kReadStepBytes) {
        if (!rest->wanted()) break;
        if (next >= reader->opened_size()) {
            read = reader->read_rest(FileReader::Shorter::Fails);
            break;
        }
        if (auto step = reader->read_start(next); !step) {
            read = std::unexpected(step.error());
            break;
        }
    }
    auto outcome = std::make_shared<Result<Bytes>>(std::move(read));
    post([rest = std::move(rest), outcome] { rest->settle(std::move(*outcome)); });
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
    // std::function needs copyable captures; the responder is shared with the
    // job and handed on to the main thread, where it is answered.
    auto respond = std::make_shared<Responder>(std::move(call.respond));
    auto failed = [post = m_post_to_main, respond](std::string error) {
        post([respond, error = std::move(error)] { respond->reject(error); });
    };
    m_tasks->submit(
        [post = m_post_to_main, respond, read, path = std::move(*path), scope = std::move(call.scope)]() mutable {
            if (read) {
                read_into_reply(post, std::move(respond), path, scope);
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
