#pragma once

// A file system layer for SQLite that fails one chosen write to a database
// file with an I/O error, as a failing disk would. While an instance lives it
// is SQLite's default, so connections opened meanwhile, the SQL service's
// included, go through it.

#include <sqlite3.h>

#include <atomic>
#include <cstring>
#include <new>

namespace quillane::testing {

class FailingWrites {
public:
    FailingWrites() : m_base(sqlite3_vfs_find(nullptr)) {
        s_active = this;
        s_vfs = *m_base;
        s_vfs.zName = "quillane-failing-writes";
        s_vfs.szOsFile = sizeof(File);
        s_vfs.xOpen = open;
        sqlite3_vfs_register(&s_vfs, 1);
    }
    ~FailingWrites() {
        sqlite3_vfs_unregister(&s_vfs);
        sqlite3_vfs_register(m_base, 1);
        s_active = nullptr;
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;

    // The `count`-th write to a database file from now on fails; the others go through.
    void fail_write(int count) { m_countdown.store(count); }

private:
    struct File {
        sqlite3_file base;
        sqlite3_file* real;
        bool database;
    };

    static sqlite3_file* real(sqlite3_file* file) { return reinterpret_cast<File*>(file)->real; }

    static int open(sqlite3_vfs*, const char* name, sqlite3_file* file, int flags, int* out_flags) {
        auto* shim = reinterpret_cast<File*>(file);
        sqlite3_vfs* base = s_active->m_base;
        shim->real = static_cast<sqlite3_file*>(::operator new(static_cast<std::size_t>(base->szOsFile)));
        std::memset(shim->real, 0, static_cast<std::size_t>(base->szOsFile));
        const int code = base->xOpen(base, name, shim->real, flags, out_flags);
        if (code != SQLITE_OK) {
            ::operator delete(shim->real);
            shim->base.pMethods = nullptr;
            return code;
        }
        shim->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
        shim->base.pMethods = &methods;
        return SQLITE_OK;
    }

    static int close(sqlite3_file* file) {
        sqlite3_file* inner = real(file);
        const int code = inner->pMethods ? inner->pMethods->xClose(inner) : SQLITE_OK;
        ::operator delete(inner);
        return code;
    }
    static int write(sqlite3_file* file, const void* data, int size, sqlite3_int64 offset) {
        // A connection may outlive the instance when a test stops early.
        FailingWrites* active = s_active;
        if (active && reinterpret_cast<File*>(file)->database && active->m_countdown.fetch_sub(1) == 1)
            return SQLITE_IOERR_WRITE;
        return real(file)->pMethods->xWrite(real(file), data, size, offset);
    }
    static int read(sqlite3_file* f, void* data, int size, sqlite3_int64 offset) {
        return real(f)->pMethods->xRead(real(f), data, size, offset);
    }
    static int truncate(sqlite3_file* f, sqlite3_int64 size) { return real(f)->pMethods->xTruncate(real(f), size); }
    static int sync(sqlite3_file* f, int flags) { return real(f)->pMethods->xSync(real(f), flags); }
    static int file_size(sqlite3_file* f, sqlite3_int64* size) { return real(f)->pMethods->xFileSize(real(f), size); }
    static int lock(sqlite3_file* f, int level) { return real(f)->pMethods->xLock(real(f), level); }
    static int unlock(sqlite3_file* f, int level) { return real(f)->pMethods->xUnlock(real(f), level); }
    static int check_reserved(sqlite3_file* f, int* out) { return real(f)->pMethods->xCheckReservedLock(real(f), out); }
    static int control(sqlite3_file* f, int op, void* arg) { return real(f)->pMethods->xFileControl(real(f), op, arg); }
    static int sector_size(sqlite3_file* f) { return real(f)->pMethods->xSectorSize(real(f)); }
    static int characteristics(sqlite3_file* f) { return real(f)->pMethods->xDeviceCharacteristics(real(f)); }

    // Version 1: no shared memory and no memory mapping, which the rollback
    // journal does not need.
    static constexpr sqlite3_io_methods methods = {
        1,       close,          read,    write,       truncate,        sync,    file_size, lock,
        unlock,  check_reserved, control, sector_size, characteristics, nullptr, nullptr,   nullptr,
        nullptr, nullptr,        nullptr};
    static inline FailingWrites* s_active = nullptr;
    // Static, so that a connection left open by a test that stopped early
    // still finds the layer it was opened through.
    static inline sqlite3_vfs s_vfs{};

    sqlite3_vfs* m_base;
    std::atomic<int> m_countdown = 0;
};

}  // namespace quillane::testing
