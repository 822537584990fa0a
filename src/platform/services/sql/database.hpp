#pragma once

#include "platform/core/handle.hpp"
#include "platform/core/json.hpp"
#include "platform/core/result.hpp"
#include "platform/services/sql/migration.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

struct sqlite3;
struct sqlite3_stmt;

namespace quillane::sql {

void close_connection(sqlite3* db) noexcept;
void finalize_statement(sqlite3_stmt* statement) noexcept;

// Name of the table in which every database records the migrations applied to it.
inline constexpr std::string_view migrations_table = "_quillane_migrations";

// One SQLite connection. Not thread-safe: the SQL service gives each one a
// worker thread of its own and uses it only there.
//
// Every connection enforces foreign keys, waits up to 5 seconds on a busy file,
// cannot attach other files and cannot load extensions.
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
    static Result<Database> open(const std::filesystem::path& file);

    // Applies the migrations not yet recorded, all in one transaction, after
    // checking the recorded ones: a record that failed, a version not in
    // `migrations` or a text whose digest differs from the recorded one refuses
    // the database and leaves the file as it was.
    Result<void> migrate(std::span<const Migration> migrations);

    // Runs every statement of `query` with `$1`, `$2`, ... bound by name to the
    // JSON values of `values` (an array). Answers [rows affected, last insert id].
    Result<Json> execute(std::string_view query, const Json& values);
    // As `execute`, answering the rows as objects keyed by column in query order.
    Result<Json> select(std::string_view query, const Json& values);

private:
    explicit Database(sqlite3* db) noexcept;

    using Statement = Handle<sqlite3_stmt, finalize_statement>;
    struct Outcome {
        std::int64_t rows_affected = 0;
        Json rows = Json::array();
    };
    enum class Rows { discard, collect };

    Result<Outcome> run(std::string_view query, const Json& values, Rows rows);
    Result<void> run_plain(std::string_view query);
    Result<void> apply(std::span<const Migration> migrations);
    std::string error_text() const;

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
