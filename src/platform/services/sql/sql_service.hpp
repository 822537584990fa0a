#pragma once

#include "platform/core/invocation.hpp"
#include "platform/services/sql/database.hpp"
#include "platform/services/sql/migration.hpp"

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quillane::sql {

// The "sql" service: the page's access to its SQLite databases.
//
//   load    {db}                 opens "sqlite:<name>" (a registered URL only),
//                                migrating it on the first open of the run;
//                                answers the URL, the handle of later calls
//   execute {db, query, values}  answers [rows affected, last insert id]
//   select  {db, query, values}  answers the rows, objects keyed by column in
//                                query order
//   close   {db?}                closes one database or all; answers true
//
// `values` binds to `$1`, `$2`, ... by name. Each open database has a worker
// thread of its own that runs its calls one at a time in arrival order, so the
// page may send many statements without waiting; answers come back through
// `post_to_main`, in the same order. Once SQLite has rolled back an open
// transaction on its own at a failure, every call on that database is refused
// until the page sends ROLLBACK (see Database).
//
// Failures that concern the file carry its kind and path (see file_failure):
// a load that fails names why, and a process that finds the library owned by
// another one loads it read-only and answers every `execute` with a `held`
// failure. A statement longer than `limits.statement_time` is interrupted and
// a result over `limits.result_bytes` refused; either way the next call runs
// normally.
class SqlService final : public Service {
public:
    // `config_dir` is the app's per-user configuration folder; the database
    // files live directly inside it. It is created (mode 0700, with parents) on
    // the first load.
    SqlService(std::filesystem::path config_dir, PostToMain post_to_main, MigrationRegistry migrations,
               Limits limits = {});
    // Finishes the statement each worker is running and joins the workers;
    // calls still queued are rejected.
    ~SqlService() override;
    SqlService(const SqlService&) = delete;
    SqlService& operator=(const SqlService&) = delete;

    std::string_view name() const override { return "sql"; }
    void invoke(Invocation call) override;

private:
    class Worker;
    struct PendingMigrations;
    enum class Answer { summary, rows };

    void load(Invocation call);
    void query(Invocation call, Answer answer);
    void close(Invocation call);
    Worker* loaded(const std::string& url);
    void reap_closed_workers();

    std::filesystem::path m_config_dir;
    Limits m_limits;
    PostToMain m_post_to_main;
    std::set<std::string> m_registered_urls;
    // Shared with the workers; an entry leaves only once its migrations succeeded.
    std::shared_ptr<PendingMigrations> m_pending;
    // Main thread only.
    std::map<std::string, std::unique_ptr<Worker>> m_open;
    std::vector<std::unique_ptr<Worker>> m_closing;
};

}  // namespace quillane::sql
