#include "files.hpp"

#include "path_scope.hpp"
#include "platform/core/handle.hpp"
#include "platform/core/percent_escape.hpp"
#include "platform/core/utf8.hpp"

#include <glib.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

namespace quillane::fs {

namespace {

void close_dir(DIR* dir) { ::closedir(dir); }

std::unexpected<Error> cannot(std::string_view verb, const std::string& path, std::string_view reason) {
    return fail("cannot " + std::string(verb) + " " + path + ": " + std::string(reason));
}

// Reads until `out` holds `limit` bytes or the file ends; returns the count
// read, or -1 with errno set. From `offset` on when one is given, else from
// where the file stands.
ssize_t read_up_to(int fd, std::uint8_t* out, std::size_t limit, std::optional<std::size_t> offset = std::nullopt) {
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t got = offset ? ::pread(fd, out + done, limit - done, static_cast<off_t>(*offset + done))
                                   : ::read(fd, out + done, limit - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// A file whose name is not UTF-8 reaches the page as its URL's escaped text
// ("caf%E9.md" for the bytes "caf\xE9.md"), since the page carries only UTF-8
// text. True when `path` names no file but its unescaped bytes do: the user
// then learns why, not that the file is missing.
bool names_an_uncarried_file(const std::string& path) {
    const std::string raw = percent_decode(path);
    // Each escape taken makes the text shorter: none were, when it is as long.
    const bool escaped = raw.size() != path.size();
    struct stat st {};
    return escaped && !is_valid_utf8(raw) && ::lstat(raw.c_str(), &st) == 0;
}

std::string stamp_of(const struct stat& st) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(st.st_size) + ":" +
           std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec);
}

}  // namespace

constexpr std::string_view kNameNotCarried =
    "its name is not valid UTF-8 text, so it cannot be carried to the page; rename the file to open it";

constexpr std::string_view kTooLarge = "the file is larger than 64 MiB";

constexpr std::string_view kChanged = "it changed while it was read; open it again";

Result<FileReader> FileReader::open(const std::string& path, const Scope& scope) {
    auto admitted = admit_path(path, scope);
    if (!admitted) return std::unexpected(admitted.error());

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. O_NOFOLLOW: the path was resolved when it was judged; a link
    // that appears there since is not followed.
    OwnedFd file(::open(admitted->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK));
    if (file.get() < 0) {
        const int error = errno;
        if (error == ENOENT && names_an_uncarried_file(path)) return cannot("read", path, kNameNotCarried);
        return cannot("read", path, std::strerror(error));
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return cannot("read", path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return cannot("read", path, "it is a folder");
    if (!S_ISREG(st.st_mode)) return cannot("read", path, "not a regular file");
    if (static_cast<std::size_t>(st.st_size) > kMaxReadBytes) return cannot("read", path, kTooLarge);
    return FileReader(path, std::move(file), static_cast<std::size_t>(st.st_size), stamp_of(st));
}

OwnedFd::~OwnedFd() {
    if (m_fd >= 0) ::close(m_fd);
}

FileReader::FileReader(std::string path, OwnedFd fd, std::size_t size, std::string stamp)
    : m_path(std::move(path)), m_fd(std::move(fd)), m_size(size), m_stamp(std::move(stamp)) {}

Result<void> FileReader::read_to(std::size_t count) {
    count = std::min(count, m_size);
    if (m_read >= count) return {};
    if (m_bytes.size() < count) {
        // The start alone gets a small buffer, so that it is read without
        // waiting for a large one; any read past it sizes the buffer from
        // fstat at once.
        if (m_bytes.capacity() < count) m_bytes.reserve(m_bytes.empty() ? count : m_size);
        m_bytes.resize(count);
    }
    const ssize_t got = read_up_to(m_fd.get(), m_bytes.data() + m_read, count - m_read);
    if (got < 0) return cannot("read", m_path, std::strerror(errno));
    m_read += static_cast<std::size_t>(got);
    return {};
}

Result<std::span<const std::uint8_t>> FileReader::read_start(std::size_t count) {
    if (auto read = read_to(count); !read) return std::unexpected(read.error());
    return std::span<const std::uint8_t>(m_bytes.data(), std::min(count, m_read));
}

Result<Bytes> FileReader::read_rest() {
    if (auto read = read_to(m_size); !read) return std::unexpected(read.error());
    if (m_read == m_size) {
        // Probe past the end into a side buffer, so the usual file whose size
        // did not change is never reallocated or copied. Only files that grew
        // since, or that report no size (such as those under /proc), go on.
        std::array<std::uint8_t, 64 * 1024> extra;
        for (;;) {
            const ssize_t got = read_up_to(m_fd.get(), extra.data(), extra.size());
            if (got < 0) return cannot("read", m_path, std::strerror(errno));
            if (got == 0) break;
            m_read += static_cast<std::size_t>(got);
            if (m_read > kMaxReadBytes) return cannot("read", m_path, kTooLarge);
            m_bytes.insert(m_bytes.end(), extra.begin(), extra.begin() + got);
        }
    }
    m_bytes.resize(m_read);
    return std::move(m_bytes);
}

Result<Bytes> FileReader::read_range(const ByteRange& range) {
    if (range.stamp != m_stamp) return cannot("read", m_path, kChanged);
    if (range.from > m_size || range.length > m_size - range.from)
        return cannot("read", m_path, "the range asked for lies outside the file");
    Bytes bytes(range.length);
    const ssize_t got = read_up_to(m_fd.get(), bytes.data(), bytes.size(), range.from);
    if (got < 0) return cannot("read", m_path, std::strerror(errno));
    // A write while the range was read shows in the file's stamp afterwards;
    // a cut shows at once.
    struct stat st {};
    if (::fstat(m_fd.get(), &st) != 0) return cannot("read", m_path, std::strerror(errno));
    if (static_cast<std::size_t>(got) != bytes.size() || stamp_of(st) != m_stamp)
        return cannot("read", m_path, kChanged);
    return bytes;
}

Result<Bytes> read_file(const std::string& path, const Scope& scope) {
    auto reader = FileReader::open(path, scope);
    if (!reader) return std::unexpected(reader.error());
    return reader->read_rest();
}

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// -1, 0 or 1 as the digit run at the start of `a` is below, equal to or
// above the one at the start of `b`, as numbers of any length; advances both
// past their runs.
int compare_numbers(std::string_view& a, std::string_view& b) {
    auto take_run = [](std::string_view& s) {
        std::size_t end = 0;
        while (end < s.size() && is_digit(s[end])) ++end;
        std::string_view run = s.substr(0, end);
        s.remove_prefix(end);
        const auto first = run.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : run.substr(first);
    };
    const std::string_view x = take_run(a), y = take_run(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int order = x.compare(y);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

gunichar take_char(std::string_view& s) {
    const gchar* start = s.data();
    const gunichar c = g_utf8_get_char_validated(start, static_cast<gssize>(s.size()));
    if (c == static_cast<gunichar>(-1) || c == static_cast<gunichar>(-2)) {
        // Not UTF-8 after all: one byte stands for itself.
        s.remove_prefix(1);
        return static_cast<unsigned char>(*start);
    }
    s.remove_prefix(static_cast<std::size_t>(g_utf8_next_char(start) - start));
    return c;
}

}  // namespace

bool name_order_less(std::string_view a, std::string_view b) {
    const std::string_view whole_a = a, whole_b = b;
    while (!a.empty() && !b.empty()) {
        if (is_digit(a.front()) && is_digit(b.front())) {
            if (const int order = compare_numbers(a, b); order != 0) return order < 0;
            continue;
        }
        const gunichar x = g_unichar_tolower(take_char(a)), y = g_unichar_tolower(take_char(b));
        if (x != y) return x < y;
    }
    if (a.empty() != b.empty()) return a.empty();
    return whole_a < whole_b;
}

Result<Json> list_dir(const std::string& path, const Scope& scope) {
    auto admitted = admit_path(path, scope);
    if (!admitted) return std::unexpected(admitted.error());

    const int fd = ::open(admitted->c_str(), O_RDONLY | O_CLOEXEC | O_DIRECTORY | O_NOFOLLOW);
    if (fd < 0) return cannot("list", path, std::strerror(errno));
    Handle<DIR, close_dir> dir(::fdopendir(fd));
    if (!dir) {
        const int error = errno;
        ::close(fd);
        return cannot("list", path, std::strerror(error));
    }

    Json entries = Json::array();
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return cannot("list", path, std::strerror(errno));
            break;
        }
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (!is_valid_utf8(name)) {
            const std::string line = "⚠️ Skipped an entry of " + path + " whose name is not valid UTF-8\n";
            std::fputs(line.c_str(), stdout);
            std::fflush(stdout);
            continue;
        }
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat st {};
            if (::fstatat(::dirfd(dir.get()), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0)
                type = S_ISDIR(st.st_mode)   ? DT_DIR
                       : S_ISREG(st.st_mode) ? DT_REG
                       : S_ISLNK(st.st_mode) ? DT_LNK
                                             : DT_UNKNOWN;
        }
        Json item = Json::object();
        item["name"] = name;
        item["isDirectory"] = type == DT_DIR;
        item["isFile"] = type == DT_REG;
        item["isSymlink"] = type == DT_LNK;
        entries.push_back(std::move(item));
    }
    std::sort(entries.begin(), entries.end(), [](const Json& x, const Json& y) {
        return name_order_less(x["name"].get_ref<const std::string&>(), y["name"].get_ref<const std::string&>());
    });
    return entries;
}

}  // namespace quillane::fs
