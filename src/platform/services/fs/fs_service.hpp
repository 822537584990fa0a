#pragma once

#include "platform/core/invocation.hpp"

#include <memory>

namespace quillane {
class TaskQueue;
}

namespace quillane::fs {

// The file-reading service "fs": "read_text_file" {path} answers the file's
// bytes as a binary reply, or a large file's start (StartOfFile), and
// {path, from, length, stamp} a range of the version the stamp names (the
// page reads a large file's rest so; files.hpp); "read_dir" {path} answers
// the folder's entries.
// Both apply the call's path scope and run on worker threads; answers reach
// the page through `post_to_main`. A read that throws rejects its call.
class FsService final : public Service {
public:
    explicit FsService(PostToMain post_to_main);
    ~FsService() override;

    std::string_view name() const override { return "fs"; }
    void invoke(Invocation call) override;

private:
    PostToMain m_post_to_main;
    std::unique_ptr<TaskQueue> m_tasks;
};

}  // namespace quillane::fs
