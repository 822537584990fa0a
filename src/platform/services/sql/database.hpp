#pragma once

#include "platform/core/handle.hpp"
#include "platform/core/json.hpp"
#include "platform/core/result.hpp"
#include "platform/services/sql/migration.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace quillane::sql {

void close_connection(sqlite3* db) noexcept;
void finalize_statement(sqlite3_stmt* statement) noexcept;

// Name of the table in which every database records the migrations applied to it.
inline constexpr std::string_view migrations_table = "_quillane_migrations";

// What one statement may cost. A statement running longer is interrupted; one
// whose rows hold more bytes of values is refused before they are all read.
struct Limits {
    std::chrono::milliseconds statement_time{30'000};
    std::size_t result_bytes = std::size_t{256} << 20;
};

// Failures that concern the database file itself begin with a kind in square
// brackets and the file's path as a JSON string, then the detail:
//
//   [damaged] "/home/ann/.config/app.quillane.Quillane/quillane.db": ...
//
// so that the page can name the cause in plain words and show the path. The
// kinds: not-a-database, damaged, in-use (another program holds a lock),
// newer (made by a newer version of the app), unknown-schema, cannot-open,
// read-only (the file or its folder cannot be written), disk-full, io,
// held (another process of the app owns the library; see the lock below).
std::string file_failure(std::string_view kind, const std::filesystem::path& file, std::string_view detail);

// The file beside a database whose advisory lock says which process writes it.
std::filesystem::path writer_lock_path(const std::filesystem::path& database);

// One SQLite connection. Not thread-safe: the SQL service gives each one a
// worker thread of its own and uses it only there.
//
// Every connection enforces foreign keys, waits up to 5 seconds on a busy file,
// cannot attach other files and cannot load extensions.
//
// One writer per file: the connection holds an exclusive advisory lock on the
// file beside the database (writer_lock_path) for its whole life; the OS lets
// it go when the process ends. A connection that finds the lock held by
// another process opens the file read-only and refuses every `execute` with a
// `held` failure: it shows the library and writes nothing. Where the lock file
// cannot be made (a read-only folder) nothing can be written anyway; the lock
// is tried again before each write.
//
// A file that can be read but not written (its mode) fails writes with a
// `read-only` failure; the connection opens the file again before the next
// write outside a transaction, so a file made writable meanwhile is written.
//
// Defensive mode is on: the page cannot make the schema writable or otherwise
// corrupt the file through SQL.
//
// A transaction keeps its meaning across failures. Callers send the statements
// of a transaction without waiting for each answer, so when a failure makes
// SQLite roll the whole transaction back on its own (a full disk, an I/O
// error), the statements behind it would otherwise run one by one in
// autocommit and write half of what the transaction meant. From that failure
// on, every statement is refused with a text naming it, until a plain
// `ROLLBACK` arrives; that one succeeds and the connection is usable again.
// A failure that leaves the transaction open changes nothing.
class Database {
public:
    // Opens `file`, creating an empty database when it does not exist. Its folder
    // must exist. A file that is not an SQLite database is refused untouched.
    static Result<Database> open(const std::filesystem::path& file, Limits limits = {});
    Database(Database&&) noexcept;
    Database& operator=(Database&&) noexcept;
    ~Database();

    // Checks the recorded migrations by reading alone; only when one is
    // missing does it take a write transaction and apply all missing ones in
    // it. A record that failed, a version not in `migrations` or a text whose
    // digest differs from the recorded one refuses the database and leaves the
    // file as it was. Another program's open write transaction therefore does
    // not hold up an open that has nothing to apply.
    Result<void> migrate(std::span<const Migration> migrations);

    // True when another process owns the library and this one only reads it.
    bool held_elsewhere() const noexcept;

    // Runs every statement of `query` with `$1`, `$2`, ... bound by name to the
    // JSON values of `values` (an array). Answers [rows affected, last insert id].
    Result<Json> execute(std::string_view query, const Json& values);
    // As `execute`, answering the rows as objects keyed by column in query order.
    Result<Json> select(std::string_view query, const Json& values);

private:
    struct Guard;
    class WriterLock;
    Database(sqlite3* db, std::filesystem::path file, std::unique_ptr<Guard> guard,
             std::unique_ptr<WriterLock> lock) noexcept;
    static Result<Handle<sqlite3, close_connection>> connect(const std::filesystem::path& file, bool read_only,
                                                             Guard& guard);

    using Statement = Handle<sqlite3_stmt, finalize_statement>;
    struct Outcome {
        std::int64_t rows_affected = 0;
        Json rows = Json::array();
    };
    enum class Rows { discard, collect };

    Result<Outcome> run(std::string_view query, const Json& values, Rows rows);
    Result<void> run_plain(std::string_view query);
    Result<void> apply(std::span<const Migration> migrations);
    Result<std::vector<std::int64_t>> check_recorded(std::span<const Migration> migrations);
    Result<void> ready_to_write();
    std::string error_text() const;

    std::filesystem::path m_file;
    // On the heap, so that SQLite's progress callback keeps its address when
    // the Database moves.
    std::unique_ptr<Guard> m_guard;
    std::unique_ptr<WriterLock> m_lock;
    std::size_t m_result_limit = Limits{}.result_bytes;
    // Declared before the cache so that cached statements are finalized first.
    Handle<sqlite3, close_connection> m_db;
    // The page sends the same few statement texts over and over; keeping them
    // prepared saves most of the cost of a small statement.
    std::unordered_map<std::string, Statement> m_prepared;
    // The failure after which SQLite rolled back the open transaction; empty
    // while statements run normally.
    std::string m_lost_transaction;
};

}  // namespace quillane::sql
