#include "fs_service.hpp"

#include "files.hpp"
#include "platform/core/args.hpp"
#include "worker_pool.hpp"

namespace quillane::fs {

namespace {

// Enough to overlap a folder import's reads; file reads are short.
constexpr std::size_t kWorkers = 2;

}  // namespace

FsService::FsService(PostToMain post_to_main)
    : m_post_to_main(std::move(post_to_main)), m_pool(std::make_unique<WorkerPool>(kWorkers)) {}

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
    m_pool->submit([post = m_post_to_main, respond, read, path = std::move(*path),
                    scope = std::move(call.scope)]() mutable {
        if (read) {
            auto bytes = std::make_shared<Result<Bytes>>(read_file(path, scope));
            post([respond = std::move(respond), bytes] {
                if (*bytes) respond->resolve_bytes(std::move(**bytes));
                else respond->reject(bytes->error().message);
            });
        } else {
            auto entries = std::make_shared<Result<Json>>(list_dir(path, scope));
            post([respond = std::move(respond), entries] {
                if (*entries) respond->resolve(std::move(**entries));
                else respond->reject(entries->error().message);
            });
        }
    });
}

}  // namespace quillane::fs
