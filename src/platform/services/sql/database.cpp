#include "platform/services/sql/database.hpp"

#include "platform/core/args.hpp"
#include "platform/glib/holders.hpp"
#include "platform/services/sql/sha384.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace quillane::sql {

void close_connection(sqlite3* db) noexcept {
    // The _v2 form defers the close until every statement is finalized, so an
    // unlucky destruction order never leaks the connection.
    sqlite3_close_v2(db);
}

void finalize_statement(sqlite3_stmt* statement) noexcept { sqlite3_finalize(statement); }

std::string file_failure(std::string_view kind, const std::filesystem::path& file, std::string_view detail) {
    // A path that is not UTF-8 still yields valid JSON, with replacement characters.
    const std::string quoted = Json(file.string()).dump(-1, ' ', false, Json::error_handler_t::replace);
    return "[" + std::string(kind) + "] " + quoted + ": " + std::string(detail);
}

std::filesystem::path writer_lock_path(const std::filesystem::path& database) {
    std::filesystem::path lock = database;
    lock += ".lock";
    return lock;
}

namespace {

constexpr int busy_timeout_ms = 5000;
constexpr std::size_t prepared_cache_limit = 64;
// How many virtual machine steps pass between two looks at the clock: often
// enough to stop within milliseconds, rare enough to cost nothing measurable.
constexpr int progress_interval = 4000;

// The kind of a failure that concerns the file, from SQLite's code; empty for
// failures of the statement itself (syntax, constraints, ...).
std::string_view kind_of(int code) {
    switch (code & 0xff) {
        case SQLITE_NOTADB:
            return "not-a-database";
        case SQLITE_CORRUPT:
            return "damaged";
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return "in-use";
        case SQLITE_READONLY:
            return "read-only";
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_AUTH:
            return "cannot-open";
        case SQLITE_FULL:
            return "disk-full";
        case SQLITE_IOERR:
            return "io";
        default:
            return {};
    }
}

std::string plain_cause(std::string_view kind) {
    if (kind == "not-a-database") return "the file is not an SQLite database";
    if (kind == "damaged") return "the file is damaged";
    if (kind == "in-use") return "another program is using the file";
    if (kind == "read-only") return "the file or its folder cannot be written";
    if (kind == "cannot-open") return "the file cannot be opened";
    if (kind == "disk-full") return "the disk is full";
    return "the file cannot be read or written";
}

// Other database files are out of bounds: ATTACH could read or create any file
// the user can reach. An empty name is the private temporary database that
// VACUUM attaches for itself; it has no file.
int authorize(void*, int action, const char* first, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_ATTACH:
            return first != nullptr && *first == '\0' ? SQLITE_OK : SQLITE_DENY;
        case SQLITE_DETACH:
            return SQLITE_DENY;
        default:
            return SQLITE_OK;
    }
}

// The page reads the JSON answer, which must be valid UTF-8 whatever bytes a
// column holds.
Json text_value(const unsigned char* text, int size) {
    const char* bytes = reinterpret_cast<const char*>(text);
    if (bytes == nullptr) return "";
    if (g_utf8_validate_len(bytes, static_cast<gsize>(size), nullptr))
        return std::string(bytes, static_cast<std::size_t>(size));
    OwnedChars valid(g_utf8_make_valid(bytes, size));
    return std::string(valid.get());
}

Json column_value(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(statement, column));
        case SQLITE_FLOAT:
            return sqlite3_column_double(statement, column);
        case SQLITE_TEXT: {
            const unsigned char* text = sqlite3_column_text(statement, column);
            return text_value(text, sqlite3_column_bytes(statement, column));
        }
        case SQLITE_BLOB: {
            const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(statement, column));
            Json bytes = Json::array();
            for (int i = 0, size = sqlite3_column_bytes(statement, column); i < size; ++i) bytes.push_back(data[i]);
            return bytes;
        }
        default:
            return nullptr;
    }
}

Json read_row(sqlite3_stmt* statement) {
    Json row = Json::object();
    for (int column = 0, count = sqlite3_column_count(statement); column < count; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        row[name ? name : ""] = column_value(statement, column);
    }
    return row;
}

int bind_value(sqlite3_stmt* statement, int index, const Json& value) {
    switch (value.type()) {
        case Json::value_t::null:
            return sqlite3_bind_null(statement, index);
        case Json::value_t::boolean:
            return sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
        case Json::value_t::number_integer:
            return sqlite3_bind_int64(statement, index, value.get<std::int64_t>());
        case Json::value_t::number_unsigned: {
            auto number = value.get<std::uint64_t>();
            // Beyond 64 signed bits only the page's own precision is left.
            if (number > static_cast<std::uint64_t>(INT64_MAX))
                return sqlite3_bind_double(statement, index, static_cast<double>(number));
            return sqlite3_bind_int64(statement, index, static_cast<std::int64_t>(number));
        }
        case Json::value_t::number_float:
            return sqlite3_bind_double(statement, index, value.get<double>());
        case Json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            return sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
        }
        default:
            return SQLITE_MISMATCH;
    }
}

bool is_blank(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == '\v'; }

bool only_blanks(const char* at, const char* end) { return std::all_of(at, end, is_blank); }

// "ROLLBACK" or "ROLLBACK TRANSACTION", in any case and spacing, with or
// without final semicolons; not ROLLBACK TO a savepoint.
bool is_plain_rollback(std::string_view query) {
    std::vector<std::string> words;
    std::string word;
    auto end_word = [&] {
        if (!word.empty()) words.push_back(std::exchange(word, {}));
    };
    for (char c : query) {
        if (is_blank(c) || c == ';') {
            end_word();
            if (c == ';') words.emplace_back(";");
        } else {
            word.push_back(g_ascii_toupper(c));
        }
    }
    end_word();
    while (!words.empty() && words.back() == ";") words.pop_back();
    return words == std::vector<std::string>{"ROLLBACK"} ||
           words == std::vector<std::string>{"ROLLBACK", "TRANSACTION"};
}

std::string describe_time(std::chrono::milliseconds time) {
    if (time.count() % 1000 == 0) return std::to_string(time.count() / 1000) + " s";
    return std::to_string(time.count()) + " ms";
}

std::string describe_bytes(std::size_t bytes) {
    if (bytes % (std::size_t{1} << 20) == 0) return std::to_string(bytes >> 20) + " MB";
    return std::to_string(bytes) + " bytes";
}

// What a column's value costs in the answer, near enough to bound it.
std::size_t value_bytes(sqlite3_stmt* statement, int column) {
    switch (sqlite3_column_type(statement, column)) {
        case SQLITE_TEXT:
        case SQLITE_BLOB:
            return static_cast<std::size_t>(sqlite3_column_bytes(statement, column));
        default:
            return 8;
    }
}

}  // namespace

// The running statement's time limit, read by SQLite's progress callback.
struct Database::Guard {
    std::chrono::milliseconds limit;
    std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    bool expired = false;

    static int on_progress(void* self) {
        auto* guard = static_cast<Guard*>(self);
        if (std::chrono::steady_clock::now() < guard->deadline) return 0;
        guard->expired = true;
        return 1;
    }
};

// The advisory lock that makes this process the library's one writer.
class Database::WriterLock {
public:
    enum class State { ours, held_elsewhere, unavailable };

    explicit WriterLock(std::filesystem::path path) : m_path(std::move(path)) { take(); }
    ~WriterLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing lets the lock go
    }
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    State state() const { return m_state; }

    // Another try, for a lock whose file could not be made before. A lock
    // found held stays so: this process's view of the library may be older
    // than what the other one wrote.
    State try_take() {
        if (m_state == State::ours || m_state == State::held_elsewhere) return m_state;
        return take();
    }

private:
    State take() {
        if (m_fd < 0) m_fd = ::open(m_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (m_fd < 0) return m_state = State::unavailable;
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) return m_state = State::ours;
        return m_state = errno == EWOULDBLOCK ? State::held_elsewhere : State::unavailable;
    }

    std::filesystem::path m_path;
    int m_fd = -1;
    State m_state = State::unavailable;
};

Database::Database(sqlite3* db, std::filesystem::path file, std::unique_ptr<Guard> guard,
                   std::unique_ptr<WriterLock> lock) noexcept
    : m_file(std::move(file)), m_guard(std::move(guard)), m_lock(std::move(lock)), m_db(db) {}

Database::Database(Database&&) noexcept = default;
Database& Database::operator=(Database&&) noexcept = default;
Database::~Database() = default;

bool Database::held_elsewhere() const noexcept { return m_lock->state() == WriterLock::State::held_elsewhere; }

std::string Database::error_text() const {
    const int code = sqlite3_extended_errcode(m_db.get());
    const std::string detail = std::string(sqlite3_errmsg(m_db.get())) + " (code " + std::to_string(code) + ")";
    if ((code & 0xff) == SQLITE_INTERRUPT && m_guard->expired)
        return "statement stopped: it ran longer than " + describe_time(m_guard->limit) + " (" + detail + ")";
    const std::string_view kind = kind_of(code);
    if (kind.empty()) return "database error: " + detail;
    return file_failure(kind, m_file, plain_cause(kind) + " (" + detail + ")");
}

Result<Handle<sqlite3, close_connection>> Database::connect(const std::filesystem::path& file, bool read_only,
                                                            Guard& guard) {
    Handle<sqlite3, close_connection> handle;
    // SQLite hands out a connection even when opening fails; the handle owns it
    // before the result is looked at.
    const int mode = read_only ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int code =
        sqlite3_open_v2(file.c_str(), handle.out(), mode | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE, nullptr);
    if (!handle) return fail(file_failure("cannot-open", file, "out of memory"));
    if (code != SQLITE_OK) {
        std::string_view kind = kind_of(code);
        if (kind.empty()) kind = "cannot-open";
        std::string detail = plain_cause(kind) + " (" + sqlite3_errmsg(handle.get()) + ")";
        std::error_code ignored;
        if (std::filesystem::is_directory(file, ignored)) detail = "a folder stands where the file should be";
        return fail(file_failure(kind, file, detail));
    }
    sqlite3* db = handle.get();
    sqlite3_db_config(db, SQLITE_DBCONFIG_ENABLE_LOAD_EXTENSION, 0, nullptr);
    sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_busy_timeout(db, busy_timeout_ms);
    sqlite3_set_authorizer(db, authorize, nullptr);
    sqlite3_progress_handler(db, progress_interval, &Guard::on_progress, &guard);
    return handle;
}

Result<Database> Database::open(const std::filesystem::path& file, Limits limits) {
    auto lock = std::make_unique<WriterLock>(writer_lock_path(file));
    auto guard = std::make_unique<Guard>(Guard{.limit = limits.statement_time});
    const bool read_only = lock->state() == WriterLock::State::held_elsewhere;
    auto handle = connect(file, read_only, *guard);
    if (!handle) return std::unexpected(handle.error());
    Database database(handle->release(), file, std::move(guard), std::move(lock));
    database.m_result_limit = limits.result_bytes;

    // Opening reads nothing; this first read is where a file that is not a
    // database (or a damaged one) shows itself, before anything could write to it.
    if (auto probe = database.run_plain("SELECT count(*) FROM sqlite_schema"); !probe)
        return std::unexpected(probe.error());
    if (auto pragma = database.run_plain("PRAGMA foreign_keys = ON"); !pragma) return std::unexpected(pragma.error());
    return database;
}

// Before a write outside a transaction: take the lock if it could not be taken
// before, and open the file again if SQLite opened it read-only because of its
// mode, which may have changed since.
Result<void> Database::ready_to_write() {
    const bool in_transaction = !sqlite3_get_autocommit(m_db.get());
    if ((in_transaction ? m_lock->state() : m_lock->try_take()) == WriterLock::State::held_elsewhere)
        return fail(file_failure("held", m_file,
                                 "another Quillane, started in another session, is using this library; "
                                 "this one shows it and saves nothing"));
    if (in_transaction || sqlite3_db_readonly(m_db.get(), "main") != 1) return {};
    auto handle = connect(m_file, false, *m_guard);
    if (!handle) return std::unexpected(handle.error());
    if (sqlite3_db_readonly(handle->get(), "main") == 1) return {};  // the write will tell why
    m_prepared.clear();
    m_db = std::move(*handle);
    return run_plain("PRAGMA foreign_keys = ON");
}

Result<void> Database::run_plain(std::string_view query) {
    auto outcome = run(query, Json::array(), Rows::discard);
    if (!outcome) return std::unexpected(outcome.error());
    return {};
}

Result<Json> Database::execute(std::string_view query, const Json& values) {
    if (auto ready = ready_to_write(); !ready) return std::unexpected(ready.error());
    auto outcome = run(query, values, Rows::discard);
    if (!outcome) return std::unexpected(outcome.error());
    return Json::array({outcome->rows_affected, static_cast<std::int64_t>(sqlite3_last_insert_rowid(m_db.get()))});
}

Result<Json> Database::select(std::string_view query, const Json& values) {
    auto outcome = run(query, values, Rows::collect);
    if (!outcome) return std::unexpected(outcome.error());
    return std::move(outcome->rows);
}

Result<Database::Outcome> Database::run(std::string_view query, const Json& values, Rows rows) {
    if (!m_lost_transaction.empty()) {
        if (!is_plain_rollback(query))
            return fail("statement refused: the transaction was rolled back after an earlier statement failed (" +
                        m_lost_transaction + "); send ROLLBACK before anything else");
        // SQLite has already rolled back; this ROLLBACK only acknowledges it.
        m_lost_transaction.clear();
        return Outcome{};
    }
    if (!values.is_null() && !values.is_array()) return fail("the values of a query must be a list");
    if (query.size() > static_cast<std::size_t>(INT_MAX)) return fail("the query is too long");
    sqlite3* db = m_db.get();
    Outcome outcome;
    std::size_t result_bytes = 0;

    // Binds, steps to the end, and leaves the statement reset and unbound, so
    // that a cached one is ready for its next use whatever happened.
    auto run_statement = [&](sqlite3_stmt* statement) -> Result<void> {
        Result<void> result;
        const std::size_t count = values.is_array() ? values.size() : 0;
        for (std::size_t i = 0; i < count && result; ++i) {
            // Formatted by hand: GCC 12 at -O3 misreads "$" + std::to_string()
            // as an overlapping copy.
            char name[24];
            std::snprintf(name, sizeof name, "$%zu", i + 1);
            const int index = sqlite3_bind_parameter_index(statement, name);
            if (index == 0) continue;
            if (bind_value(statement, index, values[i]) != SQLITE_OK)
                result = fail("cannot bind " + args::describe(values[i]) + " to " + std::string(name));
        }
        const std::int64_t total_before = sqlite3_total_changes64(db);
        const bool in_transaction = !sqlite3_get_autocommit(db);
        m_guard->expired = false;
        m_guard->deadline = std::chrono::steady_clock::now() + m_guard->limit;
        while (result) {
            const int code = sqlite3_step(statement);
            if (code == SQLITE_DONE) break;
            if (code == SQLITE_ROW) {
                if (rows == Rows::collect) {
                    for (int column = 0, count = sqlite3_column_count(statement); column < count; ++column)
                        result_bytes += value_bytes(statement, column);
                    if (result_bytes > m_result_limit) {
                        result = fail("result refused: its rows hold more than " + describe_bytes(m_result_limit) +
                                      " of values; ask for fewer rows or smaller values");
                        break;
                    }
                    outcome.rows.push_back(read_row(statement));
                }
                continue;
            }
            result = fail(error_text());
            // Back in autocommit after a failure: SQLite ended the transaction itself.
            if (in_transaction && sqlite3_get_autocommit(db)) m_lost_transaction = result.error().message;
        }
        // sqlite3_changes64 keeps the count of the last INSERT, UPDATE or DELETE
        // through any other statement, so it only counts when this one changed rows.
        if (result && sqlite3_total_changes64(db) != total_before) outcome.rows_affected += sqlite3_changes64(db);
        m_guard->deadline = std::chrono::steady_clock::time_point::max();
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        return result;
    };

    if (auto cached = m_prepared.find(std::string(query)); cached != m_prepared.end()) {
        if (auto done = run_statement(cached->second.get()); !done) return std::unexpected(done.error());
        return outcome;
    }

    const char* at = query.data();
    const char* const end = at + query.size();
    bool first = true;
    while (at < end) {
        Statement statement;
        const char* next = nullptr;
        if (sqlite3_prepare_v2(db, at, static_cast<int>(end - at), statement.out(), &next) != SQLITE_OK)
            return fail(error_text());
        at = next;
        if (!statement) continue;  // only blanks or a comment
        const bool whole_query = first && only_blanks(at, end);
        first = false;
        if (auto done = run_statement(statement.get()); !done) return std::unexpected(done.error());
        if (whole_query) {
            if (m_prepared.size() >= prepared_cache_limit) m_prepared.clear();
            m_prepared.emplace(std::string(query), std::move(statement));
        }
    }
    return outcome;
}

Result<void> Database::migrate(std::span<const Migration> migrations) {
    // Reading alone first: most opens find everything applied and never need
    // the write lock that another program's transaction may be holding.
    auto missing = check_recorded(migrations);
    if (!missing) return std::unexpected(missing.error());
    if (missing->empty()) return {};
    if (held_elsewhere())
        return fail(file_failure("held", m_file,
                                 "another Quillane, started in another session, is using this library and has not "
                                 "finished setting it up"));
    if (auto ready = ready_to_write(); !ready) return ready;
    // One immediate transaction for the bookkeeping table, the checks again
    // (another process may have migrated meanwhile) and every pending
    // migration: a refusal or a failure rolls back to the file as it was.
    if (auto begun = run_plain("BEGIN IMMEDIATE"); !begun) return begun;
    auto applied = apply(migrations);
    if (!applied) {
        if (!sqlite3_get_autocommit(m_db.get())) (void)run_plain("ROLLBACK");
        return applied;
    }
    return {};
}

// The versions of `migrations` not yet recorded, after refusing a history that
// does not match them. Reads only.
Result<std::vector<std::int64_t>> Database::check_recorded(std::span<const Migration> migrations) {
    const std::string table(migrations_table);
    auto exists = select("SELECT 1 FROM sqlite_schema WHERE type = 'table' AND name = $1", Json::array({table}));
    if (!exists) return std::unexpected(exists.error());
    std::vector<std::int64_t> missing;
    for (const Migration& migration : migrations) missing.push_back(migration.version);
    std::ranges::sort(missing);
    if (exists->empty()) return missing;

    std::int64_t newest_known = missing.empty() ? 0 : missing.back();
    auto recorded = select("SELECT version, success, checksum FROM " + table + " ORDER BY version", Json::array());
    if (!recorded) return std::unexpected(recorded.error());
    for (const Json& row : *recorded) {
        const Json& version_value = row.at("version");
        if (!version_value.is_number_integer())
            return fail(file_failure("unknown-schema", m_file, "its record of migrations is not one this app writes"));
        const std::int64_t version = version_value.get<std::int64_t>();
        auto known = std::ranges::find(migrations, version, &Migration::version);
        if (known == migrations.end()) {
            if (version > newest_known)
                return fail(file_failure("newer", m_file,
                                         "it records migration " + std::to_string(version) +
                                             ", made by a newer version of Quillane; the database was left unchanged"));
            return fail(
                file_failure("unknown-schema", m_file,
                             "it records migration " + std::to_string(version) +
                                 ", which this version of the app does not know; the database was left unchanged"));
        }
        const Json& success = row.at("success");
        if (!success.is_number_integer() || success.get<std::int64_t>() == 0)
            return fail(file_failure("unknown-schema", m_file,
                                     "migration " + std::to_string(version) +
                                         " failed on an earlier open; the database was left unchanged"));
        const Sha384 digest = sha384(known->sql);
        if (row.at("checksum") != Json(std::vector<std::uint8_t>(digest.begin(), digest.end())))
            return fail(file_failure("unknown-schema", m_file,
                                     "migration " + std::to_string(version) +
                                         " was applied from a different text (checksum mismatch); the database was "
                                         "left unchanged"));
        std::erase(missing, version);
    }
    return missing;
}

Result<void> Database::apply(std::span<const Migration> migrations) {
    const std::string table(migrations_table);
    if (auto created = run_plain("CREATE TABLE IF NOT EXISTS " + table +
                                 " (\n"
                                 "    version INTEGER PRIMARY KEY,\n"
                                 "    description TEXT NOT NULL,\n"
                                 "    installed_on TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,\n"
                                 "    success BOOLEAN NOT NULL,\n"
                                 "    checksum BLOB NOT NULL,\n"
                                 "    execution_time INTEGER NOT NULL\n"
                                 ")");
        !created)
        return created;

    auto missing = check_recorded(migrations);
    if (!missing) return std::unexpected(missing.error());
    std::vector<const Migration*> ordered;
    for (const Migration& migration : migrations)
        if (std::ranges::find(*missing, migration.version) != missing->end()) ordered.push_back(&migration);
    std::ranges::sort(ordered, {}, &Migration::version);

    using Clock = std::chrono::steady_clock;
    std::vector<std::pair<std::int64_t, Clock::time_point>> started;
    for (const Migration* migration : ordered) {
        started.emplace_back(migration->version, Clock::now());
        if (auto done = run_plain(migration->sql); !done)
            return fail("migration " + std::to_string(migration->version) + " failed: " + done.error().message);

        Statement insert;
        const std::string text =
            "INSERT INTO " + table +
            " (version, description, success, checksum, execution_time) VALUES (?1, ?2, TRUE, ?3, -1)";
        if (sqlite3_prepare_v2(m_db.get(), text.c_str(), -1, insert.out(), nullptr) != SQLITE_OK)
            return fail(error_text());
        const Sha384 digest = sha384(migration->sql);
        sqlite3_bind_int64(insert.get(), 1, migration->version);
        sqlite3_bind_text64(insert.get(), 2, migration->description.data(), migration->description.size(),
                            SQLITE_TRANSIENT, SQLITE_UTF8);
        sqlite3_bind_blob(insert.get(), 3, digest.data(), static_cast<int>(digest.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(insert.get()) != SQLITE_DONE) return fail(error_text());
    }
    if (auto committed = run_plain("COMMIT"); !committed) return committed;

    // The time is recorded only once the work is durable; until then it reads -1.
    const auto finished = Clock::now();
    for (const auto& [version, start] : started) {
        const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(finished - start).count();
        auto updated = execute("UPDATE " + table + " SET execution_time = $1 WHERE version = $2",
                               Json::array({static_cast<std::int64_t>(nanoseconds), version}));
        if (!updated) return std::unexpected(updated.error());
    }
    return {};
}

}  // namespace quillane::sql
