// The native side of the page-side benchmarks: fixtures, and the same work the
// page does through the bridge done directly in this process. Every figure is
// printed as one JSON object on standard output.
//
//   markdown PATH BYTES [TITLE]    writes a Markdown document of about BYTES
//   read PATH RUNS                 {"median_ms"}: the file read into a string
//   inserts RUNS                   {"median_ms"}: 10,000 tree-node upserts in one
//                                  transaction, one prepared statement reused
//   library SHAPE COUNT RUNS       {"load_ms","save_ms"}: the page's library
//                                  load (its queries, node by node) and one save
//                                  pass (detach, delete, insert all, commit)
//   library-db CONFIG_DIR SHAPE COUNT
//                                  creates the program's database (migrated by
//                                  the sql service itself) holding that library
//   document-db CONFIG_DIR PATH... creates it holding one folder with the files
//   folder-tree DIR               writes 500 folders holding 10,000 Markdown files:
//                                  20 top folders of 24 subfolders each, 20 files
//                                  in every folder
//   list-tree DIR RUNS            {"median_ms","folders","files"}: a recursive
//                                  listing of DIR, one opendir/readdir per folder
//                                  as the fs service lists
//
// SHAPE is "flat" (COUNT files at the top level), "flat-folder" (the same after
// one top folder of ten files; the first ten files have no path of their own)
// or "nested" (ten top folders, each the head of a chain ten folders deep whose
// last folder holds the files).
// The rows are those the page-side script builds (bench/page/shared.mjs).
#include "platform/services/sql/sql_service.hpp"
#include "shell/migrations.hpp"
#include "support/main_queue.hpp"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using quillane::testing::MainQueue;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kInsertNode =
    "INSERT OR REPLACE INTO tree_nodes (id, name, type, parent_id, file_path, content, source_path, position, "
    "updated_at)\n"
    "         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, strftime('%s', 'now'))";
constexpr const char* kSelectTopLevel =
    "SELECT id, name, type, file_path, content, source_path FROM tree_nodes WHERE parent_id IS NULL ORDER BY position";
constexpr const char* kSelectNode =
    "SELECT id, name, type, file_path, content, source_path FROM tree_nodes WHERE id = $1";
constexpr const char* kSelectChildIds = "SELECT id FROM tree_nodes WHERE parent_id = $1 ORDER BY position";

[[noreturn]] void die(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::exit(1);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::ranges::sort(values);
    return values[values.size() / 2];
}

// ---- rows --------------------------------------------------------------------

struct Row {
    std::string id, name, type, parent, file_path;
    int position = 0;
};

// Parents before children, in the order the page's save pass writes them.
std::vector<Row> library_rows(const std::string& shape, int count) {
    std::vector<Row> rows;
    auto file = [](const std::string& id, const std::string& parent, int position) {
        return Row{id, id + ".md", "file", parent, "/home/reader/notes/" + id + ".md", position};
    };
    if (shape == "flat") {
        for (int i = 0; i < count; ++i) rows.push_back(file("file-" + std::to_string(i), "", i));
        return rows;
    }
    if (shape == "flat-folder") {
        // The tree figure clicks these: a folder with ten files, and files
        // that carry their path as their name, so that selecting one reads
        // nothing from disk.
        rows.push_back(Row{"folder-0", "Folder 0", "folder", "", "", 0});
        for (int f = 0; f < 10; ++f) rows.push_back(file("folder-0-file-" + std::to_string(f), "folder-0", f));
        for (int i = 0; i < count; ++i) {
            const std::string id = "file-" + std::to_string(i);
            rows.push_back(i < 10 ? Row{id, id + ".md", "file", "", id + ".md", i + 1} : file(id, "", i + 1));
        }
        return rows;
    }
    if (shape != "nested") die("unknown shape: " + shape);
    constexpr int chains = 10, depth = 10;
    const int files_per_chain = count / chains - depth;
    for (int c = 0; c < chains; ++c) {
        std::string parent;
        for (int d = 0; d < depth; ++d) {
            const std::string id = "folder-" + std::to_string(c) + "-" + std::to_string(d);
            rows.push_back(
                Row{id, "Folder " + std::to_string(c) + "." + std::to_string(d), "folder", parent, "", d == 0 ? c : 0});
            parent = id;
        }
        for (int f = 0; f < files_per_chain; ++f)
            rows.push_back(file("file-" + std::to_string(c) + "-" + std::to_string(f), parent, f));
    }
    return rows;
}

// The rows of the insert benchmark: a ten-way tree, parents first.
std::vector<Row> insert_rows() {
    std::vector<Row> rows;
    constexpr int count = 10'000;
    for (int i = 0; i < count; ++i) {
        const bool folder = 10 * i + 1 < count;
        const std::string id = "node-" + std::to_string(i);
        rows.push_back(Row{id, folder ? "Folder " + std::to_string(i) : id + ".md", folder ? "folder" : "file",
                           i == 0 ? "" : "node-" + std::to_string((i - 1) / 10),
                           folder ? "" : "/home/reader/notes/" + id + ".md", i == 0 ? 0 : (i - 1) % 10});
    }
    return rows;
}

// ---- SQLite, directly ----------------------------------------------------------

class Db {
public:
    explicit Db(const fs::path& file) {
        const int code = sqlite3_open_v2(file.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (code != SQLITE_OK) die("open " + file.string() + ": " + sqlite3_errstr(code));
        sqlite3_busy_timeout(m_db, 5000);
        exec("PRAGMA foreign_keys = ON");
    }
    ~Db() {
        for (auto& [text, statement] : m_statements) sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    Db(const Db&) = delete;
    Db& operator=(const Db&) = delete;

    void exec(const std::string& sql) {
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK)
            die(sql + ": " + sqlite3_errmsg(m_db));
    }

    // Cached like the service's statements; reset and unbound before reuse.
    sqlite3_stmt* statement(const char* sql) {
        auto& found = m_statements[sql];
        if (!found && sqlite3_prepare_v2(m_db, sql, -1, &found, nullptr) != SQLITE_OK)
            die(std::string(sql) + ": " + sqlite3_errmsg(m_db));
        sqlite3_reset(found);
        sqlite3_clear_bindings(found);
        return found;
    }

    void insert(const Row& row) {
        sqlite3_stmt* s = statement(kInsertNode);
        auto text_or_null = [&](int index, const std::string& value) {
            if (value.empty()) sqlite3_bind_null(s, index);
            else sqlite3_bind_text(s, index, value.c_str(), static_cast<int>(value.size()), SQLITE_STATIC);
        };
        text_or_null(1, row.id);
        text_or_null(2, row.name);
        text_or_null(3, row.type);
        text_or_null(4, row.parent);
        text_or_null(5, row.file_path);
        sqlite3_bind_null(s, 6);
        sqlite3_bind_null(s, 7);
        sqlite3_bind_int(s, 8, row.position);
        if (sqlite3_step(s) != SQLITE_DONE) die(std::string("insert: ") + sqlite3_errmsg(m_db));
    }

private:
    sqlite3* m_db = nullptr;
    std::map<const char*, sqlite3_stmt*> m_statements;
};

struct Node {
    std::string id, name, type, file_path, content, source_path;
    std::vector<Node> children;
};

std::string column_text(sqlite3_stmt* s, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, column));
    return text ? text : "";
}

Node node_from(sqlite3_stmt* s) {
    return Node{column_text(s, 0),
                column_text(s, 1),
                column_text(s, 2),
                column_text(s, 3),
                column_text(s, 4),
                column_text(s, 5),
                {}};
}

// The page's load, query for query: the top level, then per node its row and,
// for a folder, its children's ids.
bool load_node(Db& db, const std::string& id, Node& out) {
    sqlite3_stmt* s = db.statement(kSelectNode);
    sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(s) != SQLITE_ROW) return false;
    out = node_from(s);
    if (out.type != "folder") return true;
    std::vector<std::string> child_ids;
    sqlite3_stmt* c = db.statement(kSelectChildIds);
    sqlite3_bind_text(c, 1, id.c_str(), -1, SQLITE_TRANSIENT);
    while (sqlite3_step(c) == SQLITE_ROW) child_ids.push_back(column_text(c, 0));
    for (const auto& child_id : child_ids) {
        Node child;
        if (load_node(db, child_id, child)) out.children.push_back(std::move(child));
    }
    return true;
}

std::size_t load_library(Db& db) {
    std::vector<std::string> ids;
    sqlite3_stmt* s = db.statement(kSelectTopLevel);
    while (sqlite3_step(s) == SQLITE_ROW) ids.push_back(column_text(s, 0));
    std::vector<Node> nodes;
    for (const auto& id : ids) {
        Node node;
        if (load_node(db, id, node)) nodes.push_back(std::move(node));
    }
    return nodes.size();
}

void save_library(Db& db, const std::vector<Row>& rows) {
    db.exec("BEGIN IMMEDIATE");
    db.exec("UPDATE tree_nodes SET parent_id = NULL");
    db.exec("DELETE FROM tree_nodes");
    for (const Row& row : rows) db.insert(row);
    db.exec("COMMIT");
}

// ---- the program's own database, created by its sql service ---------------------

// Opens the database the way the program does on first use, so that the file
// carries the service's record of the migration and the program accepts it.
fs::path create_program_database(const fs::path& config_dir) {
    const fs::path folder = config_dir / "app.quillane.Quillane";
    MainQueue main;
    quillane::sql::SqlService service(folder, main.poster(), quillane::shell::database_migrations());
    bool done = false;
    std::string failure;
    quillane::Invocation call;
    call.command = "load";
    call.args = quillane::Json{{"db", quillane::shell::database_url}};
    call.respond = quillane::Responder([&](quillane::Reply reply) {
        if (auto* error = std::get_if<quillane::ErrorText>(&reply)) failure = error->text;
        done = true;
    });
    service.invoke(std::move(call));
    main.run_until([&] { return done; });
    if (!failure.empty()) die("load: " + failure);
    return folder / "quillane.db";
}

void write_rows(const fs::path& file, const std::vector<Row>& rows) {
    Db db(file);
    db.exec("BEGIN");
    for (const Row& row : rows) db.insert(row);
    db.exec("COMMIT");
}

fs::path scratch_database() {
    char pattern[] = "/tmp/quillane-native-bench-XXXXXX";
    if (!mkdtemp(pattern)) die("mkdtemp failed");
    const fs::path folder = pattern;
    Db db(folder / "quillane.db");
    db.exec(std::string(quillane::shell::initial_tables_sql()));
    return folder / "quillane.db";
}

// ---- commands -------------------------------------------------------------------

void print(const nlohmann::json& figures) { std::printf("%s\n", figures.dump().c_str()); }

void write_markdown(const std::string& path, std::size_t bytes, const std::string& title) {
    std::ofstream out(path, std::ios::binary);
    out << "# " << title << "\n\n";
    std::size_t written = title.size() + 4;
    for (int section = 1; written < bytes; ++section) {
        const std::string n = std::to_string(section);
        const std::string block =
            "## Section " + n +
            "\n\n"
            "A paragraph with *emphasis*, **strong words**, `inline code` and a [link](https://example.com/" +
            n +
            "). It runs on long enough to wrap\nacross a second line of the source, as prose in notes does.\n\n"
            "- first item\n- second item with `code`\n  - a nested item\n\n"
            "1. one\n2. two\n\n"
            "> A quotation that spans\n> two lines.\n\n"
            "| Column | Value |\n|--------|-------|\n| a | " +
            n + " |\n| b | " + n +
            " |\n\n"
            "```js\nconst section = " +
            n + ";\nconsole.log(section);\n```\n\n";
        out << block;
        written += block.size();
    }
    if (!out) die("cannot write " + path);
}

void write_folder_tree(const fs::path& dir) {
    auto files = [](const fs::path& folder) {
        fs::create_directories(folder);
        for (int f = 0; f < 20; ++f)
            std::ofstream(folder / ("note-" + std::to_string(f) + ".md")) << "# Note " << f << "\n";
    };
    for (int top = 0; top < 20; ++top) {
        const fs::path head = dir / ("part-" + std::to_string(top));
        files(head);
        for (int sub = 0; sub < 24; ++sub) files(head / ("chapter-" + std::to_string(sub)));
    }
}

// Entry names and kinds of every folder below `dir`, depth first.
void list_tree(const std::string& dir, std::size_t& folders, std::size_t& files) {
    const std::unique_ptr<DIR, int (*)(DIR*)> handle(::opendir(dir.c_str()), &::closedir);
    if (!handle) die("cannot list " + dir);
    ++folders;
    std::vector<std::string> below;
    while (const dirent* entry = ::readdir(handle.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (entry->d_type == DT_DIR) below.emplace_back(dir + "/" + entry->d_name);
        else if (entry->d_type == DT_REG) ++files;
    }
    for (const auto& folder : below) list_tree(folder, folders, files);
}

int run(const std::vector<std::string>& words) {
    auto need = [&](std::size_t count) {
        if (words.size() < count) die("missing arguments; see the comment at the top of native_bench.cpp");
    };
    need(1);
    const std::string& command = words[0];
    if (command == "markdown") {
        need(3);
        write_markdown(words[1], std::stoull(words[2]), words.size() > 3 ? words[3] : "Notes");
    } else if (command == "read") {
        need(3);
        std::vector<double> samples;
        std::size_t size = 0;
        for (int i = 0, runs = std::stoi(words[2]); i <= runs; ++i) {
            const auto start = Clock::now();
            std::ifstream in(words[1], std::ios::binary | std::ios::ate);
            std::string text(static_cast<std::size_t>(in.tellg()), '\0');
            in.seekg(0);
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            if (i > 0) samples.push_back(ms_since(start));  // the first run only warms the page cache
            size = text.size();
        }
        print({{"median_ms", median(samples)}, {"bytes", size}});
    } else if (command == "inserts") {
        need(2);
        const auto rows = insert_rows();
        std::vector<double> samples;
        for (int i = 0, runs = std::stoi(words[1]); i < runs; ++i) {
            const fs::path file = scratch_database();
            {
                Db db(file);
                const auto start = Clock::now();
                db.exec("BEGIN");
                for (const Row& row : rows) db.insert(row);
                db.exec("COMMIT");
                samples.push_back(ms_since(start));
            }
            fs::remove_all(file.parent_path());
        }
        print({{"median_ms", median(samples)}});
    } else if (command == "library") {
        need(4);
        const auto rows = library_rows(words[1], std::stoi(words[2]));
        const fs::path file = scratch_database();
        write_rows(file, rows);
        std::vector<double> loads, saves;
        {
            Db db(file);
            for (int i = 0, runs = std::stoi(words[3]); i < runs; ++i) {
                auto start = Clock::now();
                if (load_library(db) == 0) die("the library did not load");
                loads.push_back(ms_since(start));
                start = Clock::now();
                save_library(db, rows);
                saves.push_back(ms_since(start));
            }
        }
        fs::remove_all(file.parent_path());
        print({{"load_ms", median(loads)}, {"save_ms", median(saves)}});
    } else if (command == "library-db") {
        need(4);
        write_rows(create_program_database(words[1]), library_rows(words[2], std::stoi(words[3])));
    } else if (command == "document-db") {
        need(3);
        std::vector<Row> rows{Row{"root", "Library", "folder", "", "", 0}};
        for (std::size_t i = 2; i < words.size(); ++i) {
            const fs::path path = words[i];
            rows.push_back(Row{"file-" + std::to_string(i - 2), path.filename().string(), "file", "root", path.string(),
                               static_cast<int>(i - 2)});
        }
        write_rows(create_program_database(words[1]), rows);
    } else if (command == "folder-tree") {
        need(2);
        write_folder_tree(words[1]);
    } else if (command == "list-tree") {
        need(3);
        std::vector<double> samples;
        std::size_t folders = 0, files = 0;
        for (int i = 0, runs = std::stoi(words[2]); i <= runs; ++i) {
            folders = files = 0;
            const auto start = Clock::now();
            list_tree(words[1], folders, files);
            if (i > 0) samples.push_back(ms_since(start));  // the first run only warms the caches
        }
        print({{"median_ms", median(samples)}, {"folders", folders}, {"files", files}});
    } else {
        die("unknown command: " + command);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return run(std::vector<std::string>(argv + 1, argv + argc)); }
