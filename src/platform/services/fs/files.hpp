#pragma once

#include "platform/core/invocation.hpp"
#include "platform/core/json.hpp"
#include "platform/core/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

// Blocking file work of the fs service. Safe to call from any thread.
namespace quillane::fs {

// Reads beyond this size are refused: a Markdown document is far smaller,
// and the whole file travels to the page in one answer.
inline constexpr std::size_t kMaxReadBytes = 64u * 1024 * 1024;

// The bytes of a regular file that the scope admits. Anything else (a
// directory, a FIFO, a device) is refused without reading, so that such a
// node cannot block the reader.
Result<Bytes> read_file(const std::string& path, const Scope& scope);

// The entries of a folder that the scope admits, in the order the file
// system gives them: [{name, isDirectory, isFile, isSymlink}, ...]. The flags
// describe each entry itself; symbolic links are not followed. Names that are
// not valid UTF-8 cannot reach the page as text and are left out.
Result<Json> list_dir(const std::string& path, const Scope& scope);

}  // namespace quillane::fs
