/*
 * Tests SqlService end to end: loading the app database with its migrations, running statements,
 * and failing on bad input, damaged files, locks, limits and killed writers. The fixture gives
 * each test a fresh temporary root and starts the service over a config folder inside it. Replies
 * reach the main queue through the MainQueue poster, so send only starts a call, and wait runs the
 * queue until that call's answer arrives. Sending many calls before waiting pipelines them as the
 * page does when it saves its tree. restart drops the service and starts a new one over the same
 * folder, like a new run of the app.
 */
#include "platform/services/sql/sql_service.hpp"
#include "failing_writes.hpp"
#include "platform/services/sql/sha384.hpp"
#include "shell/migrations.hpp"
#include "support/main_queue.hpp"
#include "tree_pass.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

using quillane::testing::MainQueue;
using quillane::testing::Statement;

namespace {

using quillane::ErrorText;
using quillane::Json;
using quillane::Reply;
using quillane::sql::SqlService;
namespace fs = std::filesystem;

// The URL registered by the app's migrations; it names quillane.db in the config folder.
constexpr const char* app_db = "sqlite:quillane.db";

using Answer = std::shared_ptr<std::optional<Reply>>;

// The answer is shared with the responder, so it stays valid however late the reply comes.
Answer send(SqlService& service, std::string command, Json args) {
    auto answer = std::make_shared<std::optional<Reply>>();
    quillane::Invocation call;
    call.command = std::move(command);
    call.args = std::move(args);
    call.respond = quillane::Responder([answer](Reply reply) { *answer = std::move(reply); });
    service.invoke(std::move(call));
    return answer;
}

// Turns a reply into text for failure messages; any alternative other than an error or JSON is
// shown as "bytes".
std::string describe(const Reply& reply) {
    if (auto* error = std::get_if<ErrorText>(&reply)) return "error: " + error->text;
    if (auto* value = std::get_if<Json>(&reply)) return value->dump();
    return "bytes";
}

class SqlServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, so pattern then holds the new folder's path.
        std::string pattern = (fs::path(::testing::TempDir()) / "quillane-sql-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
        // Two missing levels: the service creates the folder and its parent.
        m_config = m_root / "config" / "app.quillane.Quillane";
    }
    void TearDown() override {
        // The service goes first so that it closes its files before the folder is removed.
        m_service.reset();
        fs::remove_all(m_root);
    }

    SqlService& start(quillane::sql::MigrationRegistry migrations = quillane::shell::database_migrations(),
                      quillane::sql::Limits limits = {}) {
        // Without arguments this runs the app's real migrations with default limits.
        m_service = std::make_unique<SqlService>(m_config, m_main.poster(), std::move(migrations), limits);
        return *m_service;
    }
    // A new run of the app: a fresh service over the same folder.
    SqlService& restart(quillane::sql::MigrationRegistry migrations = quillane::shell::database_migrations()) {
        m_service.reset();
        return start(std::move(migrations));
    }

    Reply wait(const Answer& answer) {
        // run_until returns false if the queue stops before the answer arrives; the error reply
        // then lets the test go on and report the rest.
        EXPECT_TRUE(m_main.run_until([&] { return answer->has_value(); })) << "no answer";
        return answer->has_value() ? **answer : Reply{ErrorText{"no answer"}};
    }
    Reply call(std::string command, Json args) { return wait(send(*m_service, std::move(command), std::move(args))); }

    // ok records a failure unless the reply is JSON and returns null JSON in that case; error does
    // the reverse and returns an empty text when the call succeeds.
    Json ok(std::string command, Json args) {
        Reply reply = call(command, args);
        auto* value = std::get_if<Json>(&reply);
        EXPECT_NE(value, nullptr) << command << " " << args.dump() << " -> " << describe(reply);
        return value ? *value : Json();
    }
    std::string error(std::string command, Json args) {
        Reply reply = call(command, args);
        auto* failure = std::get_if<ErrorText>(&reply);
        EXPECT_NE(failure, nullptr) << command << " " << args.dump() << " -> " << describe(reply);
        return failure ? failure->text : "";
    }
    Json execute(const std::string& query, Json values = Json::array()) {
        return ok("execute", {{"db", app_db}, {"query", query}, {"values", std::move(values)}});
    }
    Json select(const std::string& query, Json values = Json::array()) {
        return ok("select", {{"db", app_db}, {"query", query}, {"values", std::move(values)}});
    }

    fs::path db_file() const { return m_config / "quillane.db"; }

    // Sends every statement before reading any answer, as the page does.
    std::vector<Reply> pipeline(const std::vector<Statement>& statements) {
        // Every statement is sent before any reply is awaited, so they queue in the service back
        // to back.
        std::vector<Answer> answers;
        for (const Statement& statement : statements)
            answers.push_back(send(*m_service, "execute",
                                   {{"db", app_db}, {"query", statement.query}, {"values", statement.values}}));
        std::vector<Reply> replies;
        for (const Answer& answer : answers) replies.push_back(wait(answer));
        return replies;
    }
    void store_tree(const std::vector<Json>& rows) {
        auto pass = quillane::testing::tree_pass(rows);
        // The pass leaves its transaction open, so a COMMIT is added here to store the tree.
        pass.push_back({"COMMIT"});
        for (const Reply& reply : pipeline(pass)) ASSERT_TRUE(std::holds_alternative<Json>(reply)) << describe(reply);
    }

    // Changes the file behind the service's back, as another program would.
    void tamper(const std::string& sql) {
        // A separate SQLite connection changes the file and is closed before the service reads it
        // again. sqlite3_open would create a file that is not there, so callers only tamper after
        // a first load has made it.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(db_file().c_str(), &raw), SQLITE_OK);
        char* message = nullptr;
        const int code = sqlite3_exec(raw, sql.c_str(), nullptr, nullptr, &message);
        EXPECT_EQ(code, SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(raw);
    }
    void write_file(const std::string& bytes) const {
        fs::create_directories(m_config);
        std::ofstream out(db_file(), std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    std::string file_bytes() const {
        std::ifstream in(db_file(), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    fs::path m_root;
    fs::path m_config;
    MainQueue m_main;
    std::unique_ptr<SqlService> m_service;
};

TEST_F(SqlServiceTest, FirstOpenCreatesPrivateFolderSchemaAndOneBookkeepingRow) {
    start();
    // load answers with the URL it loaded.
    EXPECT_EQ(ok("load", {{"db", app_db}}), app_db);

    struct stat info {};
    ASSERT_EQ(stat(m_config.c_str(), &info), 0);
    // The config folder is private to its owner: mode 0700.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    // The LIKE filter keeps out SQLite's internal objects, leaving the migration's tables and
    // indexes plus the bookkeeping table.
    EXPECT_EQ(select("SELECT type, name FROM sqlite_schema WHERE name NOT LIKE 'sqlite_%' ORDER BY type, name"),
              Json::parse(R"([
                  {"type": "index", "name": "idx_recent_files_timestamp"},
                  {"type": "index", "name": "idx_tree_nodes_parent"},
                  {"type": "index", "name": "idx_tree_nodes_position"},
                  {"type": "table", "name": "_quillane_migrations"},
                  {"type": "table", "name": "recent_files"},
                  {"type": "table", "name": "settings"},
                  {"type": "table", "name": "tree_nodes"}
              ])"));

    // execution_time and installed_on change from run to run, so only their presence is compared.
    const Json rows = select(
        "SELECT version, description, success, checksum, execution_time >= 0 AS timed, installed_on IS NOT NULL AS "
        "dated "
        "FROM _quillane_migrations");
    ASSERT_EQ(rows.size(), 1u);
    const auto digest = quillane::sql::sha384(quillane::shell::initial_tables_sql());
    // The checksum is the SHA-384 of the migration text, stored as a blob and answered as an array
    // of byte values.
    EXPECT_EQ(rows[0], (Json{{"version", 1},
                             {"description", "create initial tables"},
                             {"success", 1},
                             {"checksum", std::vector<std::uint8_t>(digest.begin(), digest.end())},
                             {"timed", 1},
                             {"dated", 1}}));
    // Foreign key enforcement is on for the service's connection.
    EXPECT_EQ(select("PRAGMA foreign_keys"), Json::parse(R"([{"foreign_keys": 1}])"));
}

TEST_F(SqlServiceTest, ReopeningChangesNothing) {
    start();
    ok("load", {{"db", app_db}});
    ok("close", Json::object());
    // The file's bytes after the first run are the reference for the reopenings below.
    const std::string created = file_bytes();

    restart();
    EXPECT_EQ(ok("load", {{"db", app_db}}), app_db);
    EXPECT_EQ(ok("load", {{"db", app_db}}), app_db);
    ok("close", Json::object());
    // Two loads in a new run wrote nothing: the file is the same byte for byte.
    EXPECT_EQ(file_bytes(), created);

    // Within one run the migrations are checked only on the first open: a
    // record spoiled afterwards does not stop the same run from reopening.
    restart();
    ok("load", {{"db", app_db}});
    execute("UPDATE _quillane_migrations SET checksum = x'00'");
    ok("close", {{"db", app_db}});
    EXPECT_EQ(ok("load", {{"db", app_db}}), app_db);
}

TEST_F(SqlServiceTest, RefusesARecordedHistoryItDoesNotMatchAndLeavesTheFileAlone) {
    // Each case spoils the bookkeeping table in another way: a changed checksum, a version the
    // registry lacks, and a failed record. The load error names the cause of each.
    const struct {
        const char* name;
        const char* tamper;
        const char* error;
    } cases[] = {
        {"changed checksum", "UPDATE _quillane_migrations SET checksum = zeroblob(48)", "checksum mismatch"},
        {"unknown version",
         "INSERT INTO _quillane_migrations (version, description, success, checksum, execution_time) "
         "VALUES (2, 'later', TRUE, zeroblob(48), 5)",
         "records migration 2"},
        {"failed migration", "UPDATE _quillane_migrations SET success = FALSE", "migration 1 failed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts over with a file made by a normal first run.
        fs::remove_all(m_config);
        start();
        ok("load", {{"db", app_db}});
        ok("close", Json::object());
        tamper(c.tamper);
        const std::string before = file_bytes();

        restart();
        EXPECT_NE(error("load", {{"db", app_db}}).find(c.error), std::string::npos);
        EXPECT_EQ(file_bytes(), before);
        // After a refused load the database counts as not loaded, so statements are refused
        // without touching the file.
        EXPECT_EQ(error("execute", {{"db", app_db}, {"query", "DELETE FROM tree_nodes"}}),
                  "database sqlite:quillane.db is not loaded");
        // Shutting the service down must leave the file as it was, too.
        m_service.reset();
        EXPECT_EQ(file_bytes(), before);
    }
}

TEST_F(SqlServiceTest, SchemaEnforcesChecksForeignKeysAndCascades) {
    start();
    ok("load", {{"db", app_db}});
    const std::string insert_node =
        "INSERT INTO tree_nodes (id, name, type, parent_id, position) VALUES ($1, $2, $3, $4, $5)";
    // execute answers a two-number array. Its first number is the count of rows the statement
    // changed, as the delete at the end shows.
    EXPECT_EQ(execute(insert_node, {"root", "Root", "folder", nullptr, 0}), Json::array({1, 1}));
    execute(insert_node, {"sub", "Sub", "folder", "root", 0});
    execute(insert_node, {"leaf", "leaf.md", "file", "sub", 0});

    // Refused in order: a type the CHECK does not allow, a parent that does not exist, a missing
    // name, and a file path already in recent_files.
    const struct {
        const char* query;
        Json values;
        const char* error;
    } refused[] = {
        {"INSERT INTO tree_nodes (id, name, type) VALUES ($1, $2, $3)", {"x", "x", "note"}, "CHECK constraint failed"},
        {"INSERT INTO tree_nodes (id, name, type, parent_id) VALUES ($1, $2, $3, $4)",
         {"x", "x", "file", "missing"},
         "FOREIGN KEY constraint failed"},
        {"INSERT INTO tree_nodes (id, type) VALUES ($1, $2)",
         {"x", "file"},
         "NOT NULL constraint failed: tree_nodes.name"},
        {"INSERT INTO recent_files (file_path, name, timestamp) VALUES ($1, $2, $3)",
         {"/a.md", "again", 2},
         "UNIQUE constraint failed"},
    };
    // The row that the last refused case repeats.
    execute("INSERT INTO recent_files (file_path, name, timestamp) VALUES ($1, $2, $3)", {"/a.md", "a.md", 1});
    for (const auto& c : refused) {
        SCOPED_TRACE(c.query);
        const std::string text = error("execute", {{"db", app_db}, {"query", c.query}, {"values", c.values}});
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }

    // Only the root counts as changed. SQLite leaves rows removed by foreign key actions out of
    // the count, but the cascade still removes sub and leaf, as the next line shows.
    EXPECT_EQ(execute("DELETE FROM tree_nodes WHERE id = $1", {"root"}).at(0), 1);
    EXPECT_EQ(select("SELECT count(*) AS n FROM tree_nodes"), Json::parse(R"([{"n": 0}])"));
}

TEST_F(SqlServiceTest, FailingMigrationLeavesNothingBehindAndIsTriedAgain) {
    // The one migration creates a table and then fails. Nothing it made may survive, so it has to
    // run as a single unit.
    start({{app_db,
            {{.version = 1,
              .description = "broken",
              .sql = "CREATE TABLE kept (x);\nINSERT INTO missing VALUES (1);"}}}});
    // A failed migration is not recorded as done, so the second load runs it again and fails the
    // same way.
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        const std::string text = error("load", {{"db", app_db}});
        EXPECT_NE(text.find("migration 1 failed"), std::string::npos) << text;
        EXPECT_NE(text.find("no such table: missing"), std::string::npos) << text;
        EXPECT_EQ(error("select", {{"db", app_db}, {"query", "SELECT 1"}}),
                  "database sqlite:quillane.db is not loaded");

        // Reads the file read-only and on its own to show an empty schema: the table created
        // before the failure was rolled back.
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open_v2(db_file().c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
        sqlite3_stmt* statement = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT count(*) FROM sqlite_schema", -1, &statement, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
        EXPECT_EQ(sqlite3_column_int(statement, 0), 0);
        sqlite3_finalize(statement);
        sqlite3_close(raw);
    }
}

TEST_F(SqlServiceTest, BindsByNameAndAnswersExactValuesInQueryOrder) {
    start();
    ok("load", {{"db", app_db}});

    // Numbered parameters bind by number and may repeat. The row's keys come back in the query's
    // column order, not sorted, which the comparison of dumped text checks.
    const Json row = select("SELECT $2 AS second, $1 AS first, $2 || $2 AS twice", {"one", "two"}).at(0);
    EXPECT_EQ(row.dump(), R"({"second":"two","first":"one","twice":"twotwo"})");

    // Integers keep all 64 bits, true comes back as integer 1, and text keeps its UTF-8. Comparing
    // the types too catches an integer answered as a float.
    const struct {
        Json given;
        Json back;
    } values[] = {
        {1712345678901, 1712345678901},
        {9007199254740993, 9007199254740993},  // 2^53 + 1: lost by any double on the way
        {INT64_MIN, INT64_MIN},
        {1.5, 1.5},
        {true, 1},
        {nullptr, nullptr},
        {"ümlaut ✓", "ümlaut ✓"},
    };
    for (const auto& v : values) {
        SCOPED_TRACE(v.given.dump());
        const Json back = select("SELECT $1 AS v", {v.given}).at(0).at("v");
        EXPECT_EQ(back, v.back);
        EXPECT_EQ(back.type(), v.back.type());
    }

    // The page stores Recent Files times in milliseconds.
    execute("INSERT INTO recent_files (file_path, name, timestamp) VALUES ($1, $2, $3)",
            {"/n.md", "n.md", 1712345678901});
    // A millisecond timestamp wider than 32 bits is stored and read back whole.
    EXPECT_EQ(select("SELECT timestamp FROM recent_files WHERE file_path = $1", {"/n.md"}),
              Json::parse(R"([{"timestamp": 1712345678901}])"));
    // A blob comes back as an array of byte values. In text, an invalid UTF-8 byte is replaced by
    // U+FFFD.
    EXPECT_EQ(select("SELECT x'00ff' AS b, 'a' || x'ff' AS t"), Json::parse(R"([{"b": [0, 255], "t": "a\ufffd"}])"));
}

TEST_F(SqlServiceTest, RefusesWhatLiesOutsideItsBounds) {
    // The registry also names a path that climbs out of the folder and an empty name, so those
    // loads get past the registration check and reach the file-name check.
    start({{app_db, {}}, {"sqlite:../escape.db", {}}, {"sqlite:", {}}});
    ok("load", {{"db", app_db}});
    const fs::path outside = m_root / "attached.db";
    // Loading needs a registered URL that names a plain file. Statements on a database that is not
    // loaded, values that are not an array, and object values are refused. ATTACH, VACUUM INTO and
    // load_extension are refused as not authorized, so nothing is written outside the folder. A
    // syntax error passes SQLite's text through, and an unknown command is named with its sql|
    // prefix.
    const struct {
        const char* command;
        Json args;
        const char* error;
    } cases[] = {
        {"load", {{"db", "sqlite:other.db"}}, "is not registered"},
        {"load", {{"db", "sqlite:../escape.db"}}, "does not name a plain file"},
        {"load", {{"db", "sqlite:"}}, "does not name a plain file"},
        {"load", Json::object(), "missing required key db"},
        {"select", {{"db", "sqlite:other.db"}, {"query", "SELECT 1"}}, "database sqlite:other.db is not loaded"},
        {"execute", {{"db", app_db}, {"query", "SELECT 1"}, {"values", "1"}}, "expected an array"},
        {"execute",
         {{"db", app_db}, {"query", "SELECT $1"}, {"values", {Json::object()}}},
         "cannot bind an object to $1"},
        {"execute", {{"db", app_db}, {"query", "ATTACH '" + outside.string() + "' AS other"}}, "not authorized"},
        {"execute", {{"db", app_db}, {"query", "VACUUM INTO '" + outside.string() + "'"}}, "authorization denied"},
        {"execute", {{"db", app_db}, {"query", "SELECT load_extension('x')"}}, "not authorized"},
        {"execute", {{"db", app_db}, {"query", "SELEC 1"}}, "syntax error"},
        {"drop", Json::object(), "unknown command sql|drop"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.dump());
        const std::string text = error(c.command, c.args);
        EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
    // Neither the ATTACH nor the VACUUM target was created, and neither was the escaping database.
    EXPECT_FALSE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(m_root / "config" / "escape.db"));
}

TEST_F(SqlServiceTest, RefusesAFileThatIsNotADatabaseWithoutTouchingIt) {
    fs::create_directories(m_config);
    {
        std::ofstream out(db_file(), std::ios::binary);
        // 200 copies of a 57-byte text, 11,400 bytes in all, far longer than an SQLite header,
        // give the service a whole file that is not a database.
        for (int i = 0; i < 200; ++i) out << "# Notes\nThis file only happens to be called quillane.db.\n";
    }
    const std::string before = file_bytes();
    start();
    const std::string text = error("load", {{"db", app_db}});
    EXPECT_NE(text.find("is not an SQLite database"), std::string::npos) << text;
    m_service.reset();
    // The refused file is not rewritten, not even when the service shuts down.
    EXPECT_EQ(file_bytes(), before);
}

TEST_F(SqlServiceTest, PipelinedCallsRunAndAnswerInArrivalOrder) {
    SqlService& service = start();
    // Sent before any answer is read: load, BEGIN, 300 inserts, COMMIT, a count, close, and a
    // select after the close.
    std::vector<int> order;
    std::vector<Answer> answers;
    auto track = [&](Answer answer) { answers.push_back(answer); };
    track(send(service, "load", {{"db", app_db}}));
    track(send(service, "execute", {{"db", app_db}, {"query", "BEGIN"}}));
    constexpr int count = 300;
    for (int i = 0; i < count; ++i)
        track(
            send(service, "execute",
                 {{"db", app_db},
                  {"query",
                   "INSERT INTO tree_nodes (id, name, type, parent_id, position) VALUES ($1, $2, 'folder', $3, $4)"},
                  {"values",
                   {"n" + std::to_string(i), "node", i == 0 ? Json(nullptr) : Json("n" + std::to_string(i - 1)), i}}}));
    track(send(service, "execute", {{"db", app_db}, {"query", "COMMIT"}}));
    Answer counted = send(service, "select", {{"db", app_db}, {"query", "SELECT count(*) AS n FROM tree_nodes"}});
    Answer closed = send(service, "close", {{"db", app_db}});
    Answer after = send(service, "select", {{"db", app_db}, {"query", "SELECT 1"}});

    // Each chained insert only succeeds after the one before it.
    ASSERT_TRUE(m_main.run_until([&] { return closed->has_value(); }));
    for (std::size_t i = 0; i < answers.size(); ++i) {
        ASSERT_TRUE(answers[i]->has_value()) << i;
        EXPECT_TRUE(std::holds_alternative<Json>(**answers[i])) << i << ": " << describe(**answers[i]);
    }
    // All 300 inserts were committed.
    EXPECT_EQ(std::get<Json>(**counted), Json::parse(R"([{"n": 300}])"));
    // close answers true.
    EXPECT_EQ(std::get<Json>(**closed), true);
    ASSERT_TRUE(after->has_value());
    // The select sent after close is refused as on a database that is not loaded, so close took
    // effect in its turn.
    EXPECT_EQ(describe(**after), "error: database sqlite:quillane.db is not loaded");
}

// A full disk ends the whole transaction in SQLite when the failing statement
// cannot be undone on its own (a plain INSERT); the page's INSERT OR REPLACE
// keeps a statement journal, so SQLite undoes just that statement and the
// transaction stays open. A failing write ends the transaction whatever the
// statement. Either way the ROLLBACK leaves the previous tree.
TEST_F(SqlServiceTest, AFailureInThePipelinedPassKeepsThePreviousTree) {
    using quillane::testing::make_tree;
    using quillane::testing::stored_rows;
    enum class Fault { full_disk, failing_write };
    const std::string plain_insert =
        "INSERT INTO tree_nodes (id, name, type, parent_id, file_path, content, source_path, position) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8)";
    const struct {
        const char* name;
        std::string insert;
        Fault fault;
        const char* cause;
        bool transaction_lost;
    } cases[] = {
        {"plain insert, full disk", plain_insert, Fault::full_disk, "database or disk is full", true},
        {"the page's insert, full disk", quillane::testing::insert_tree_node, Fault::full_disk,
         "database or disk is full", false},
        {"the page's insert, failing write", quillane::testing::insert_tree_node, Fault::failing_write,
         "disk I/O error", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_config);
        // The layer must be in place before start, because only connections opened while it is
        // SQLite's default go through it.
        std::optional<quillane::testing::FailingWrites> failing;
        if (c.fault == Fault::failing_write) failing.emplace();
        start();
        ok("load", {{"db", app_db}});
        store_tree(make_tree(0, 300));
        const Json previous = select(quillane::testing::select_stored_tree);
        // The first tree, stored and read back, is the reference the rollback must restore.
        ASSERT_EQ(previous, stored_rows(make_tree(0, 300)));

        if (c.fault == Fault::full_disk) {
            // Room for a few dozen of the new tree's rows, not for all of them.
            const int pages = select("PRAGMA page_count").at(0).at("page_count").get<int>();
            select("PRAGMA max_page_count = " + std::to_string(pages + 20));
        } else {
            // A small cache writes pages out while the pass is under way.
            select("PRAGMA cache_size = 30");
            // The fifth write to the database file from here on fails; fetch_sub only reaches 1
            // once, so every write after it goes through.
            failing->fail_write(5);
        }
        const auto next = make_tree(1, 300, 2000);
        const std::vector<Reply> replies = pipeline(quillane::testing::tree_pass(next, c.insert));

        const auto first_failure =
            std::ranges::find_if(replies, [](const Reply& r) { return std::holds_alternative<ErrorText>(r); });
        ASSERT_NE(first_failure, replies.end());
        // The first statements of the pass are not inserts, so the failure has to come after index
        // 3.
        ASSERT_GT(first_failure - replies.begin(), 3) << "the pass must fail among its inserts";
        const std::string cause = std::get<ErrorText>(*first_failure).text;
        EXPECT_NE(cause.find(c.cause), std::string::npos) << cause;
        // Once SQLite has ended the transaction, the service refuses every later statement of the
        // pass with a text that repeats the first failure. A select sent on its own afterwards is
        // refused the same way until the rollback.
        if (c.transaction_lost) {
            for (auto later = first_failure + 1; later != replies.end(); ++later) {
                SCOPED_TRACE(later - replies.begin());
                const std::string text = describe(*later);
                EXPECT_NE(text.find("error: statement refused"), std::string::npos) << text;
                EXPECT_NE(text.find(cause), std::string::npos) << text;
            }
            EXPECT_NE(error("select", {{"db", app_db}, {"query", "SELECT 1"}}).find(cause), std::string::npos);
        } else {
            // The small folder rows still fit, inside the open transaction.
            EXPECT_TRUE(std::any_of(first_failure, replies.end(),
                                    [](const Reply& r) { return std::holds_alternative<Json>(r); }));
        }

        // Written in lower case with a space before the semicolon, the rollback is still accepted
        // while other statements are refused.
        ok("execute", {{"db", app_db}, {"query", "rollback ;"}});
        EXPECT_EQ(select(quillane::testing::select_stored_tree), previous);
        // Beyond the rows, integrity_check shows that the file itself is whole after the fault.
        EXPECT_EQ(select("PRAGMA integrity_check"), Json::parse(R"([{"integrity_check": "ok"}])"));
        // A ROLLBACK with no transaction left to end fails as SQLite says.
        EXPECT_NE(error("execute", {{"db", app_db}, {"query", "ROLLBACK"}}).find("no transaction is active"),
                  std::string::npos);

        // Lifting the cap lets the same new tree be stored on the same connection, so the failure
        // left nothing behind that blocks later saves.
        select("PRAGMA max_page_count = 1000000");
        store_tree(next);
        EXPECT_EQ(select(quillane::testing::select_stored_tree), stored_rows(next));
        // The service is dropped before the FailingWrites at the end of the iteration, so its
        // connection closes while the layer is still registered.
        m_service.reset();
    }
}

// The tree save pass of another process, whose progress lines can be read.
class WriterProcess {
public:
    // Spawns TREE_PASS_WRITER with the config folder, variant and node count, its standard output
    // piped back here. If pipe2 or posix_spawn fails, m_pid stays -1 or m_out stays null, which
    // started reports.
    WriterProcess(const fs::path& config, int variant, int nodes) {
        int ends[2];
        // O_CLOEXEC keeps both pipe ends out of the child, except the copy dup2 places on its
        // standard output.
        if (pipe2(ends, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        std::string program = TREE_PASS_WRITER, folder = config.string(), variant_text = std::to_string(variant),
                    nodes_text = std::to_string(nodes);
        std::vector<char*> argv{program.data(), folder.data(), variant_text.data(), nodes_text.data(), nullptr};
        if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The parent closes its copy of the write end, so fgets sees end of file once the child's
        // output ends.
        close(ends[1]);
        m_out.reset(fdopen(ends[0], "r"));
    }
    // A writer still running when the object goes is killed and reaped, so no process outlives the
    // test.
    ~WriterProcess() {
        if (m_pid > 0) {
            kill(m_pid, SIGKILL);
            wait();
        }
    }
    WriterProcess(const WriterProcess&) = delete;
    WriterProcess& operator=(const WriterProcess&) = delete;

    bool started() const { return m_pid > 0 && m_out; }

    // Reads progress lines until `reached` holds for one; false at the end of the output.
    bool read_until(const std::function<bool(const std::string&)>& reached) {
        char line[128];
        // Each line fits the 128-byte buffer; the progress lines matched here are much shorter.
        while (std::fgets(line, sizeof line, m_out.get()))
            if (reached(line)) return true;
        return false;
    }
    void kill_now() const { kill(m_pid, SIGKILL); }
    int wait() {
        int status = 0;
        waitpid(m_pid, &status, 0);
        // Resetting m_pid keeps the destructor from killing or reaping the finished process again.
        m_pid = -1;
        return status;
    }

private:
    pid_t m_pid = -1;
    std::unique_ptr<FILE, int (*)(FILE*)> m_out{nullptr, std::fclose};
};

TEST_F(SqlServiceTest, KillingTheAppDuringATreeSavePassLeavesOneWholeTree) {
    using quillane::testing::make_tree;
    using quillane::testing::stored_rows;
    constexpr int nodes = 10'000;
    // Both variants' rows as they are stored; after every kill the file must hold exactly one of
    // them.
    const Json trees[] = {stored_rows(make_tree(0, nodes)), stored_rows(make_tree(1, nodes))};

    {
        // A first writer runs to the end, so variant 0 is the starting tree.
        WriterProcess first(m_config, 0, nodes);
        ASSERT_TRUE(first.started());
        const int status = first.wait();
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    }
    int stored = 0;
    // Progress lines of the writer: after so many answers, with COMMIT on its
    // way, and once it has been answered.
    std::vector<std::string> points;
    for (int answered : {100, 1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000})
        points.push_back("answered " + std::to_string(answered));
    points.insert(points.end(), {"commit", "committed"});
    for (const std::string& point : points) {
        SCOPED_TRACE("killed at " + point);
        // Each writer saves the variant that is not on disk, so a finished save is a visible
        // change.
        const int variant = 1 - stored;
        WriterProcess writer(m_config, variant, nodes);
        ASSERT_TRUE(writer.started());
        // Reading blocks until the writer prints the chosen line; it is killed right after, in the
        // middle of its inserts or around its COMMIT.
        const bool reached = writer.read_until([&](const std::string& line) { return line == point + "\n"; });
        writer.kill_now();
        const int status = writer.wait();
        ASSERT_TRUE(reached) << "the writer ended before that point, status " << status;
        // Before COMMIT there is work left for the signal to interrupt.
        if (point.starts_with("answered")) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
        }

        start();
        ok("load", {{"db", app_db}});
        EXPECT_EQ(select("PRAGMA integrity_check"), Json::parse(R"([{"integrity_check": "ok"}])"));
        const Json rows = select(quillane::testing::select_stored_tree);
        // If the new variant is on disk, the save committed before the kill; otherwise the
        // previous tree must be there whole.
        if (rows == trees[variant]) stored = variant;
        // Not printed whole: ten thousand rows would bury the message.
        EXPECT_TRUE(rows == trees[stored])
            << "the stored " << rows.size() << " rows are neither the previous nor the new tree";
        m_service.reset();
    }
}

TEST_F(SqlServiceTest, ShuttingDownAnswersEveryCall) {
    SqlService& service = start();
    // A load and 200 selects are queued, and the service is destroyed at once. The queue is only
    // run afterwards, so every answer has to reach the main queue even though the service is gone.
    std::vector<Answer> answers{send(service, "load", {{"db", app_db}})};
    for (int i = 0; i < 200; ++i)
        answers.push_back(send(service, "select", {{"db", app_db}, {"query", "SELECT count(*) FROM sqlite_schema"}}));
    m_service.reset();
    ASSERT_TRUE(
        m_main.run_until([&] { return std::ranges::all_of(answers, [](const Answer& a) { return a->has_value(); }); }));
}

// Each state of the file a user may meet at start: the failure names its kind
// and the file, and nothing is written to a file that failed.
TEST_F(SqlServiceTest, LoadFailuresNameTheirKindAndTheFileAndLeaveItAsItWas) {
    // A library big enough that its middle pages hold tree rows.
    auto library = [&] {
        // 300 rows of 900 letters each, with the letter cycling from a to z, spread the tree over
        // many pages.
        start();
        ok("load", {{"db", app_db}});
        execute("BEGIN");
        for (int i = 0; i < 300; ++i)
            execute("INSERT INTO tree_nodes (id, name, type, content, position) VALUES ($1, 'n', 'file', $2, $3)",
                    {"n" + std::to_string(i), std::string(900, char('a' + i % 26)), i});
        execute("COMMIT");
        m_service.reset();
    };
    // Overwrites count bytes from offset from with a fixed pattern, stopping at the file's end,
    // and writes the file back.
    auto damage = [&](std::size_t from, std::size_t count) {
        std::string bytes = file_bytes();
        for (std::size_t i = from; i < from + count && i < bytes.size(); ++i) bytes[i] = char(i * 7919 % 251);
        write_file(bytes);
    };
    struct Case {
        const char* name;
        std::function<void()> make;
        const char* kind;  // empty: the library opens and is usable
    };
    // The middle damage starts at a 4096-byte boundary just below half the file. For a
    // 1,000,000-byte file: 500,000 / 4096 = 122, times 4096 = 499,712, and three units from there
    // are overwritten.
    const Case cases[] = {
        {"random bytes", [&] { write_file(std::string(8192, '\x5a') + "not a database"); }, "not-a-database"},
        {"damaged middle page",
         [&] {
             library();
             damage(file_bytes().size() / 2 / 4096 * 4096, 3 * 4096);
         },
         "damaged"},
        {"truncated",
         [&] {
             library();
             fs::resize_file(db_file(), fs::file_size(db_file()) / 2);
         },
         "damaged"},
        {"newer schema",
         [&] {
             library();
             tamper(
                 "INSERT INTO _quillane_migrations (version, description, success, checksum, execution_time) "
                 "VALUES (7, 'later', TRUE, zeroblob(48), 5)");
         },
         "newer"},
        {"folder in its place", [&] { fs::create_directories(db_file()); }, "cannot-open"},
        {"zero-length file", [&] { write_file(""); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_config);
        c.make();
        // A folder in the file's place has no bytes to compare afterwards.
        const bool was_file = fs::is_regular_file(db_file());
        const std::string before = was_file ? file_bytes() : "";
        start();
        // The page loads, then reads the whole tree; either may be where it shows.
        Reply loaded = call("load", {{"db", app_db}});
        Reply read =
            call("select", {{"db", app_db}, {"query", "SELECT count(*) AS n, sum(length(content)) FROM tree_nodes"}});
        const auto* failure = std::get_if<ErrorText>(&loaded);
        if (!failure) failure = std::get_if<ErrorText>(&read);
        // An empty kind marks the one case that must open and work.
        if (*c.kind == '\0') {
            EXPECT_EQ(failure, nullptr) << describe(loaded) << " / " << describe(read);
            execute("INSERT INTO tree_nodes (id, name, type) VALUES ('x', 'x', 'file')");
            continue;
        }
        ASSERT_NE(failure, nullptr) << describe(read);
        // Every failure text begins with the kind in brackets and the quoted file path, such as
        // [damaged] "<config>/quillane.db": .
        const std::string expected = "[" + std::string(c.kind) + "] \"" + db_file().string() + "\": ";
        EXPECT_TRUE(failure->text.starts_with(expected)) << failure->text;
        m_service.reset();
        if (was_file) {
            // Even after shutdown, the failed file keeps its exact bytes.
            EXPECT_EQ(file_bytes(), before);
        }
    }
}

// A lock held by another program: an open write transaction leaves reading
// free, so the load goes through at once; an exclusive lock fails it as
// "in use" and writes nothing.
TEST_F(SqlServiceTest, AnotherProgramsLockOnlyStopsWhatItMustStop) {
    start();
    ok("load", {{"db", app_db}});
    m_service.reset();
    // BEGIN IMMEDIATE gives the other connection a reserved lock with an uncommitted row, which
    // still lets readers in.
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(db_file().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT INTO settings (key, value) VALUES ('a', 'b')", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);

    restart();
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(ok("load", {{"db", app_db}}), app_db);
    // The time bound shows the load did not sit waiting for the other program's lock.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    // The other program's uncommitted row is not visible.
    EXPECT_EQ(select("SELECT count(*) AS n FROM settings"), Json::parse(R"([{"n": 0}])"));
    m_service.reset();

    // Pending and then exclusive: readers are shut out until it ends.
    ASSERT_EQ(
        sqlite3_exec(other, "UPDATE settings SET value = 'c'; PRAGMA locking_mode = EXCLUSIVE; COMMIT; BEGIN EXCLUSIVE",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    const std::string before = file_bytes();
    restart();
    const std::string text = error("load", {{"db", app_db}});
    EXPECT_TRUE(text.starts_with("[in-use] \"" + db_file().string() + "\": ")) << text;
    m_service.reset();
    EXPECT_EQ(file_bytes(), before);
    // Ends the other program's transaction before its connection closes.
    sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

// Two processes on one library: the second takes no lock, reads, and is
// refused every write with the reason; the first writes on.
TEST_F(SqlServiceTest, TheSecondProcessOnALibraryReadsItAndWritesNothing) {
    start();
    ok("load", {{"db", app_db}});
    execute("INSERT INTO tree_nodes (id, name, type) VALUES ('a', 'A', 'folder')");
    // Writing made the first service take its writer lock, kept at writer_lock_path beside the
    // database.
    EXPECT_TRUE(fs::exists(quillane::sql::writer_lock_path(db_file())));

    // A second service stands for the other process: the lock is per open file.
    SqlService second(m_config, m_main.poster(), quillane::shell::database_migrations());
    auto ask = [&](std::string command, Json args) { return wait(send(second, std::move(command), std::move(args))); };
    // The second service loads and reads as usual.
    EXPECT_EQ(describe(ask("load", {{"db", app_db}})), Json(app_db).dump());
    EXPECT_EQ(describe(ask("select", {{"db", app_db}, {"query", "SELECT id FROM tree_nodes"}})), R"([{"id":"a"}])");
    // Starting a write transaction and a plain write are both refused with the held kind and the
    // file path.
    for (const char* write : {"BEGIN IMMEDIATE", "DELETE FROM tree_nodes"}) {
        const std::string refused = describe(ask("execute", {{"db", app_db}, {"query", write}}));
        EXPECT_TRUE(refused.starts_with("error: [held] \"" + db_file().string() + "\": ")) << refused;
    }
    execute("INSERT INTO tree_nodes (id, name, type) VALUES ('b', 'B', 'folder')");
    // The first service still writes while the second is open.
    EXPECT_EQ(select("SELECT id FROM tree_nodes ORDER BY id"), Json::parse(R"([{"id": "a"}, {"id": "b"}])"));

    // The first one ending does not make the second a writer: what it shows may
    // be older than what the first wrote.
    m_service.reset();
    const std::string refused = describe(ask("execute", {{"db", app_db}, {"query", "DELETE FROM tree_nodes"}}));
    EXPECT_TRUE(refused.starts_with("error: [held]")) << refused;
}

TEST_F(SqlServiceTest, BoundsEachStatementAndRunsTheNextNormally) {
    // Each statement may run for 300 ms, and its results may hold 1 << 20 = 1,048,576 bytes of
    // values.
    start(quillane::shell::database_migrations(),
          {.statement_time = std::chrono::milliseconds(300), .result_bytes = 1 << 20});
    ok("load", {{"db", app_db}});
    // The recursion never ends on its own, so only the time limit stops it, under select and under
    // execute alike.
    const std::string endless =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) FROM c";
    for (const char* command : {"select", "execute"}) {
        const std::string text = error(command, {{"db", app_db}, {"query", endless}});
        EXPECT_TRUE(text.starts_with("statement stopped: it ran longer than 300 ms")) << text;
    }
    // SQLite's printf repeats the character for a %c with a precision, so each row holds 1000
    // bytes, and the limit is passed after about 1,049 rows.
    const std::string large =
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT printf('%.1000c', 'x') FROM c";
    const std::string text = error("select", {{"db", app_db}, {"query", large}});
    EXPECT_TRUE(text.starts_with("result refused: its rows hold more than 1 MB of values")) << text;
    // A pass after them goes through whole.
    const auto tree = quillane::testing::make_tree(0, 5);
    store_tree(tree);
    // All five rows of the later pass were stored.
    EXPECT_EQ(select("SELECT count(*) AS n FROM tree_nodes"), Json::array({{{"n", tree.size()}}}));
    // Defensive mode: the page cannot make the schema writable.
    execute("PRAGMA writable_schema = ON");
    // Even with writable_schema switched on, the update of sqlite_schema is refused; only some
    // error text is required.
    EXPECT_NE(
        error("execute", {{"db", app_db}, {"query", "UPDATE sqlite_schema SET sql = 'x' WHERE name = 'settings'"}}),
        "");
}

}  // namespace
