#pragma once

#include "platform/core/invocation.hpp"
#include "platform/core/json.hpp"
#include "platform/core/result.hpp"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// Blocking file work of the fs service. Safe to call from any thread.
namespace quillane::fs {

// Reads beyond this size are refused: a Markdown document is far smaller,
// and the whole file is held in the page.
inline constexpr std::size_t kMaxReadBytes = 64u * 1024 * 1024;

// The longest byte range one read may ask for: the page asks for a large
// file's rest a megabyte at a time.
inline constexpr std::size_t kMaxRangeBytes = 16u * 1024 * 1024;

// Part of one version of a file: the page reads a large file's rest in such
// ranges, naming the version (FileReader::stamp) that the file's start came
// from, so that a file changed meanwhile is never stitched from two versions.
struct ByteRange {
    std::size_t from = 0;
    std::size_t length = 0;
    std::string stamp;
};

// Owns an open file descriptor and closes it; move-only.
class OwnedFd {
public:
    explicit OwnedFd(int fd = -1) noexcept : m_fd(fd) {}
    OwnedFd(OwnedFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    OwnedFd& operator=(OwnedFd&&) = delete;
    ~OwnedFd();
    int get() const noexcept { return m_fd; }

private:
    int m_fd;
};

// Reads a regular file that the scope admits: whole, its start, or a range of
// it. One thread at a time.
class FileReader {
public:
    // Anything but a regular file (a directory, a FIFO, a device) is refused
    // without reading, so that such a node cannot block the reader; so is a
    // file over the size limit.
    static Result<FileReader> open(const std::string& path, const Scope& scope);

    FileReader(FileReader&&) noexcept = default;
    FileReader& operator=(FileReader&&) = delete;

    // The file's size when it was opened.
    std::size_t opened_size() const noexcept { return m_size; }
    // Names the version of the file that was opened: its device and inode,
    // size and modification time, as text. Any write, truncation or
    // replacement since gives another stamp.
    const std::string& stamp() const noexcept { return m_stamp; }
    // Reads until the first `count` bytes are in (at most the opened size),
    // or the file ends before; answers what of them there is.
    Result<std::span<const std::uint8_t>> read_start(std::size_t count);
    // Reads to the end, past the opened size when the file has grown, and
    // hands the bytes over.
    Result<Bytes> read_rest();
    // Reads exactly the bytes of `range`, which must lie within the file;
    // fails when the file is no longer (or was not, when opened) the version
    // the range names, also when it changed while the range was read.
    // Independent of the reads above.
    Result<Bytes> read_range(const ByteRange& range);

private:
    FileReader(std::string path, OwnedFd fd, std::size_t size, std::string stamp);
    Result<void> read_to(std::size_t count);

    std::string m_path;
    OwnedFd m_fd;
    std::size_t m_size = 0;
    std::string m_stamp;
    Bytes m_bytes;  // the first m_read of them read
    std::size_t m_read = 0;
};

// The bytes of a regular file that the scope admits; see FileReader::open.
Result<Bytes> read_file(const std::string& path, const Scope& scope);

// True when `a` comes before `b` in a file manager's name order: runs of
// digits compare as numbers ("2" before "10"), letters without regard to
// case. Names that differ only in case or in leading zeros still get one
// fixed order. Both are UTF-8.
bool name_order_less(std::string_view a, std::string_view b);

// The entries of a folder that the scope admits, in name order (see
// name_order_less): [{name, isDirectory, isFile, isSymlink}, ...]. The flags
// describe each entry itself; symbolic links are not followed. Names that are
// not valid UTF-8 cannot reach the page as text and are left out.
Result<Json> list_dir(const std::string& path, const Scope& scope);

}  // namespace quillane::fs
