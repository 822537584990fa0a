// Prints medians of several runs of 10,000 `INSERT OR REPLACE INTO tree_nodes`
// statements inside one transaction, each on a fresh database file:
//   direct     SQLite in this process, one prepared statement reused
//   pipelined  the sql service, every call sent before any answer is read
//   one by one the sql service, each call sent after the previous answer
// The service figures include what the bridge adds around a call in process:
// parsing the page's message text and serializing the answer.
#include "platform/services/sql/sql_service.hpp"
#include "shell/migrations.hpp"
#include "support/main_queue.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

using quillane::testing::MainQueue;

namespace {

namespace fs = std::filesystem;
using quillane::Json;
using Clock = std::chrono::steady_clock;

// Rows per run; with the BEGIN and COMMIT messages the service runs make 10,002 calls.
constexpr int node_count = 10'000;
// Odd, so median returns a single middle run: index 3 of 7.
constexpr int runs = 7;
// Sent as the db argument of every message, the load call included.
constexpr const char* db_url = "sqlite:quillane.db";
// The page's upsert: eight positional parameters, with updated_at filled in by SQLite itself.
constexpr const char* upsert =
    "INSERT OR REPLACE INTO tree_nodes (id, name, type, parent_id, file_path, content, source_path, position, "
    "updated_at)\n"
    "         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, strftime('%s', 'now'))";

// A ten-way tree written parents first, as the page saves it.
struct Node {
    // An empty parent or file_path stands for SQL NULL in both the direct and the service runs.
    std::string id, name, type, parent, file_path;
    int position;
};

// Node i's parent is node (i-1)/10 at position (i-1)%10, so node 11 sits first under node 1. A
// node is a folder exactly when its first child, 10i+1, exists: nodes 0 to 999 are folders (node
// 999 holds only 9991 to 9999) and the other 9,000 are files.
std::vector<Node> make_tree() {
    std::vector<Node> nodes;
    for (int i = 0; i < node_count; ++i) {
        const bool folder = 10 * i + 1 < node_count;
        const std::string id = "node-" + std::to_string(i);
        nodes.push_back(Node{.id = id,
                             .name = folder ? "Folder " + std::to_string(i) : "note-" + std::to_string(i) + ".md",
                             .type = folder ? "folder" : "file",
                             .parent = i == 0 ? "" : "node-" + std::to_string((i - 1) / 10),
                             .file_path = folder ? "" : "/home/user/notes/note-" + std::to_string(i) + ".md",
                             .position = i == 0 ? 0 : (i - 1) % 10});
    }
    return nodes;
}

// The eight values in parameter order, with empty strings sent as null and content and source_path
// always null, matching what direct_ms binds.
Json values_of(const Node& node) {
    return Json::array({node.id, node.name, node.type, node.parent.empty() ? Json(nullptr) : Json(node.parent),
                        node.file_path.empty() ? Json(nullptr) : Json(node.file_path), nullptr, nullptr,
                        node.position});
}

// Accepts SQLITE_DONE as well as SQLITE_OK so the same check covers sqlite3_step; any other code
// prints the connection's message and exits.
void check(int code, sqlite3* db, const char* what) {
    if (code == SQLITE_OK || code == SQLITE_DONE) return;
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
}

// Each call starts from an empty folder and creates the tables from the initial schema text
// directly. The clock covers only BEGIN, preparing the upsert, the 10,000 steps and COMMIT, not
// opening, the schema or closing.
double direct_ms(const fs::path& folder, const std::vector<Node>& nodes) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    sqlite3* db = nullptr;
    check(sqlite3_open((folder / "quillane.db").c_str(), &db), db, "open");
    sqlite3_busy_timeout(db, 5000);
    check(sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr), db, "pragma");
    check(sqlite3_exec(db, std::string(quillane::shell::initial_tables_sql()).c_str(), nullptr, nullptr, nullptr), db,
          "schema");

    const auto start = Clock::now();
    check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db, "begin");
    sqlite3_stmt* statement = nullptr;
    check(sqlite3_prepare_v2(db, upsert, -1, &statement, nullptr), db, "prepare");
    for (const Node& node : nodes) {
        // SQLITE_TRANSIENT makes SQLite take its own copy of each string before the call returns.
        sqlite3_bind_text(statement, 1, node.id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 2, node.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(statement, 3, node.type.c_str(), -1, SQLITE_TRANSIENT);
        if (node.parent.empty()) sqlite3_bind_null(statement, 4);
        else sqlite3_bind_text(statement, 4, node.parent.c_str(), -1, SQLITE_TRANSIENT);
        if (node.file_path.empty()) sqlite3_bind_null(statement, 5);
        else sqlite3_bind_text(statement, 5, node.file_path.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_null(statement, 6);
        sqlite3_bind_null(statement, 7);
        sqlite3_bind_int64(statement, 8, node.position);
        check(sqlite3_step(statement), db, "insert");
        // Resetting lets the same prepared statement run again; the next row's binds replace all
        // eight parameters, so nothing needs clearing.
        sqlite3_reset(statement);
    }
    sqlite3_finalize(statement);
    check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db, "commit");
    const auto elapsed = Clock::now() - start;
    sqlite3_close(db);
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

enum class Sending { pipelined, one_by_one };

// Deletes the folder so each run starts with no database, opens it through an untimed load call,
// then times sending every message until the last one is answered.
double service_ms(const fs::path& folder, const std::vector<std::string>& messages, Sending sending) {
    fs::remove_all(folder);
    MainQueue main;
    quillane::sql::SqlService service(folder, main.poster(), quillane::shell::database_migrations());
    std::size_t answered = 0;
    std::size_t failures = 0;
    std::string envelope;  // what the bridge would hand back to the page

    // Does the bridge's work for each call: parses the message text and drops the 11-character
    // "plugin:sql|" prefix to get the command. On success it serializes an ok envelope around the
    // value; any error reply counts as a failure. done is set through the reference once the
    // answer arrives.
    auto send = [&](const std::string& text, bool& done) {
        Json message = Json::parse(text);
        quillane::Invocation call;
        call.command = message["cmd"].get<std::string>().substr(std::string("plugin:sql|").size());
        call.args = std::move(message["args"]);
        call.respond = quillane::Responder([&](quillane::Reply reply) {
            if (auto* value = std::get_if<Json>(&reply))
                envelope = Json{{"ok", true}, {"value", std::move(*value)}}.dump();
            else ++failures;
            ++answered;
            done = true;
        });
        service.invoke(std::move(call));
    };

    bool loaded = false;
    send(Json{{"cmd", "plugin:sql|load"}, {"args", {{"db", db_url}}}}.dump(), loaded);
    main.run_until([&] { return loaded; });

    const auto start = Clock::now();
    bool last = false;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        bool done = false;
        // Only the final message, the COMMIT, is tied to last; the clock stops when its answer
        // arrives.
        send(messages[i], i + 1 == messages.size() ? last : done);
        // One by one waits for each answer before sending the next, while pipelined sends
        // everything without waiting; in both modes the last answer is waited on below.
        if (sending == Sending::one_by_one && i + 1 < messages.size()) main.run_until([&] { return done; });
    }
    main.run_until([&] { return last; });
    const auto elapsed = Clock::now() - start;
    // A run with any failed call stops the program rather than printing a misleading time.
    if (failures != 0) {
        std::fprintf(stderr, "%zu calls failed\n", failures);
        std::exit(1);
    }
    return std::chrono::duration<double, std::milli>(elapsed).count();
}

// The middle element of a sorted copy.
double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

}  // namespace

int main() {
    char pattern[] = "/tmp/quillane-sql-bench-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    // The service works inside this subfolder; the direct and the service runs both clear and
    // reuse it.
    const fs::path folder = fs::path(pattern) / "app.quillane.Quillane";

    const std::vector<Node> nodes = make_tree();
    auto execute = [](Json query, Json values) {
        return Json{{"cmd", "plugin:sql|execute"},
                    {"args", {{"db", db_url}, {"query", std::move(query)}, {"values", std::move(values)}}}}
            .dump();
    };
    // Built once before timing: BEGIN, one execute per node and COMMIT, each as the JSON text the
    // page would send, so the timed part pays for parsing it.
    std::vector<std::string> messages{execute("BEGIN", Json::array())};
    for (const Node& node : nodes) messages.push_back(execute(upsert, values_of(node)));
    messages.push_back(execute("COMMIT", Json::array()));

    std::vector<double> direct, pipelined, one_by_one;
    // The three ways alternate within each run, so each is measured across the same span of runs
    // rather than in one block.
    for (int run = 0; run < runs; ++run) {
        direct.push_back(direct_ms(folder, nodes));
        pipelined.push_back(service_ms(folder, messages, Sending::pipelined));
        one_by_one.push_back(service_ms(folder, messages, Sending::one_by_one));
    }
    // Removes the temporary folder with everything the runs left in it.
    fs::remove_all(pattern);

    // The direct median is the baseline that each service figure is divided by.
    const double base = median(direct);
    std::printf("%d INSERT OR REPLACE INTO tree_nodes in one transaction, median of %d runs\n", node_count, runs);
    std::printf("  direct SQLite, one prepared statement   %8.1f ms\n", base);
    std::printf("  sql service in process, pipelined       %8.1f ms  %5.2fx direct (goal: at most 5x)\n",
                median(pipelined), median(pipelined) / base);
    std::printf("  sql service in process, one at a time   %8.1f ms  %5.2fx direct\n", median(one_by_one),
                median(one_by_one) / base);
    return 0;
}
