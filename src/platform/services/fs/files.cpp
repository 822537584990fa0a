#include "files.hpp"

#include "path_scope.hpp"
#include "platform/core/handle.hpp"
#include "platform/core/utf8.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace quillane::fs {

namespace {

struct FdCloser {
    int fd = -1;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};

void close_dir(DIR* dir) { ::closedir(dir); }

std::unexpected<Error> cannot(std::string_view verb, const std::string& path, std::string_view reason) {
    return fail("cannot " + std::string(verb) + " " + path + ": " + std::string(reason));
}

// Reads until `out` holds `limit` bytes or the file ends; returns the count
// read, or -1 with errno set.
ssize_t read_up_to(int fd, std::uint8_t* out, std::size_t limit) {
    std::size_t done = 0;
    while (done < limit) {
        const ssize_t got = ::read(fd, out + done, limit - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

}  // namespace

Result<Bytes> read_file(const std::string& path, const Scope& scope) {
    auto admitted = admit_path(path, scope);
    if (!admitted) return std::unexpected(admitted.error());

    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a
    // writer. O_NOFOLLOW: the path was resolved when it was judged; a link
    // that appears there since is not followed.
    FdCloser file{::open(admitted->c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW | O_NONBLOCK)};
    if (file.fd < 0) return cannot("read", path, std::strerror(errno));
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return cannot("read", path, std::strerror(errno));
    if (S_ISDIR(st.st_mode)) return cannot("read", path, "it is a folder");
    if (!S_ISREG(st.st_mode)) return cannot("read", path, "not a regular file");
    const std::size_t too_large = kMaxReadBytes + 1;
    const std::string size_error = "the file is larger than 64 MiB";
    if (static_cast<std::size_t>(st.st_size) >= too_large) return cannot("read", path, size_error);

    // One buffer sized from fstat; the loop after it only runs for files
    // that grew since, or that report no size (such as those under /proc).
    Bytes bytes(static_cast<std::size_t>(st.st_size));
    ssize_t got = read_up_to(file.fd, bytes.data(), bytes.size());
    if (got < 0) return cannot("read", path, std::strerror(errno));
    std::size_t total = static_cast<std::size_t>(got);
    if (total == bytes.size()) {
        // Probe past the end into a side buffer, so the usual file whose size
        // did not change is never reallocated or copied.
        std::array<std::uint8_t, 64 * 1024> extra;
        for (;;) {
            got = read_up_to(file.fd, extra.data(), extra.size());
            if (got < 0) return cannot("read", path, std::strerror(errno));
            if (got == 0) break;
            total += static_cast<std::size_t>(got);
            if (total >= too_large) return cannot("read", path, size_error);
            bytes.insert(bytes.end(), extra.begin(), extra.begin() + got);
        }
    }
    bytes.resize(total);
    return bytes;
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
                type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : S_ISLNK(st.st_mode) ? DT_LNK : DT_UNKNOWN;
        }
        Json item = Json::object();
        item["name"] = name;
        item["isDirectory"] = type == DT_DIR;
        item["isFile"] = type == DT_REG;
        item["isSymlink"] = type == DT_LNK;
        entries.push_back(std::move(item));
    }
    return entries;
}


}  // namespace quillane::fs
