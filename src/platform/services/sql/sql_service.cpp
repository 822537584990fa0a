/*
 * Turns the page's "sql" calls into work for one worker per loaded database URL. invoke first
 * drops closing workers whose thread has ended, then routes by command: load checks the URL and
 * queues an open-and-migrate task, execute and select check their arguments and queue a statement,
 * and close hands workers over to be shut down after their queued calls. All routing and the
 * worker maps stay on the main thread; only the pending-migration registry is shared with worker
 * threads, behind its mutex. Because each worker runs tasks in posting order, a statement posted
 * right after a load runs after that open, without waiting for its answer.
 */
#include "platform/services/sql/sql_service.hpp"

#include "platform/core/args.hpp"
#include "platform/core/task_queue.hpp"
#include "platform/services/sql/database.hpp"

#include <glib/gstdio.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>

namespace quillane::sql {

namespace {

constexpr std::string_view url_scheme = "sqlite:";

std::string not_loaded(const std::string& url) { return "database " + url + " is not loaded"; }

// The part after the scheme must be a plain file name, so that every database
// stays inside the configuration folder.
Result<std::string> file_name_of(const std::string& url) {
    // Example: "sqlite:notes.db" gives the file name "notes.db"; "postgres:notes" is refused here.
    if (!url.starts_with(url_scheme)) return fail("database URL " + url + " does not start with \"sqlite:\"");
    std::string name = url.substr(url_scheme.size());
    // "." and ".." would name the folder or its parent, a '/' would reach another folder, and a
    // NUL would cut the path short when passed as a C string; so "sqlite:../x" and "sqlite:" are
    // both refused.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos)
        return fail("database URL " + url + " does not name a plain file");
    return name;
}

Result<void> make_private_folder(const std::filesystem::path& folder) {
    // Succeeds as well when the folder already exists.
    if (g_mkdir_with_parents(folder.c_str(), 0700) != 0)
        return fail(file_failure("cannot-open", folder,
                                 std::string("the configuration folder cannot be made: ") + std::strerror(errno)));
    return {};
}

Reply to_reply(Result<Json> result) {
    // The failure's message becomes the error text the page receives.
    if (!result) return ErrorText{std::move(result.error().message)};
    return std::move(*result);
}

}  // namespace

struct SqlService::PendingMigrations {
    std::mutex mutex;
    MigrationRegistry by_url;

    // Returns a copy, so the worker can migrate outside the lock while another worker erases its
    // own entry.
    std::optional<std::vector<Migration>> find(const std::string& url) {
        std::lock_guard lock(mutex);
        auto it = by_url.find(url);
        if (it == by_url.end()) return std::nullopt;
        return it->second;
    }
    // Once erased, later loads of this URL find no migrations and skip migrate.
    void done(const std::string& url) {
        std::lock_guard lock(mutex);
        by_url.erase(url);
    }
};

// One connection and the thread that uses it. Tasks run one at a time in the
// order they were posted; each answer goes to the main thread through
// `post_to_main`, a task that throws answering its call with the error.
class SqlService::Worker {
public:
    using Task = std::function<Reply(std::optional<Database>&)>;

    explicit Worker(PostToMain post_to_main) : m_post_to_main(std::move(post_to_main)) {}

    // Calls still queued when the worker goes are rejected: their responders
    // are dropped unanswered.
    void post(Task task, Responder respond) {
        // The responder sits behind a shared pointer so the answer lambda can be copied into both
        // the success and the failure callback while one responder is answered.
        auto answer = [post = m_post_to_main, respond = std::make_shared<Responder>(std::move(respond))](Reply reply) {
            // The answer itself is delivered on the main thread.
            post([respond, reply = std::move(reply)]() mutable { respond->answer(std::move(reply)); });
        };
        // The queue is the worker's last member: no task runs once the
        // connection is gone.
        m_queue.submit([this, task = std::move(task), answer] { answer(task(m_database)); },
                       [answer](std::string error) { answer(ErrorText{std::move(error)}); });
    }

    // Ends the thread once the tasks already posted have run.
    void finish() { m_queue.finish(); }
    // Lets reap_closed_workers free a worker once its thread has run its last task.
    bool finished() const { return m_queue.finished(); }

private:
    PostToMain m_post_to_main;
    std::optional<Database> m_database;  // the worker thread's only
    TaskQueue m_queue{1};
};

// Registered URLs are copied into a set before the registry moves into m_pending, because pending
// entries are erased after migrating while registration must stay for later loads.
SqlService::SqlService(std::filesystem::path config_dir, PostToMain post_to_main, MigrationRegistry migrations,
                       Limits limits)
    : m_config_dir(std::move(config_dir)),
      m_limits(limits),
      m_post_to_main(std::move(post_to_main)),
      m_pending(std::make_shared<PendingMigrations>()) {
    for (const auto& [url, list] : migrations) m_registered_urls.insert(url);
    m_pending->by_url = std::move(migrations);
}

SqlService::~SqlService() {
    m_open.clear();
    m_closing.clear();
}

void SqlService::invoke(Invocation call) {
    // Run on every call, so workers handed over by close are freed without a timer.
    reap_closed_workers();
    if (call.command == "load") return load(std::move(call));
    if (call.command == "execute") return query(std::move(call), Answer::summary);
    if (call.command == "select") return query(std::move(call), Answer::rows);
    if (call.command == "close") return close(std::move(call));
    // Any other command name is refused with its full name.
    call.respond.reject("unknown command sql|" + call.command);
}

void SqlService::reap_closed_workers() {
    std::erase_if(m_closing, [](const std::unique_ptr<Worker>& worker) { return worker->finished(); });
}

// Null when the URL has no worker; the pointer is owned by m_open and stays valid until close
// moves the worker out.
SqlService::Worker* SqlService::loaded(const std::string& url) {
    auto it = m_open.find(url);
    return it == m_open.end() ? nullptr : it->second.get();
}

void SqlService::load(Invocation call) {
    auto url = args::required_string(call.args, "db", "load");
    if (!url) return call.respond.reject(url.error().message);
    // Registration is checked before the name, so only URLs in the registry reach the file system.
    if (!m_registered_urls.contains(*url))
        return call.respond.reject("database URL " + *url + " is not registered with the app");
    auto file_name = file_name_of(*url);
    if (!file_name) return call.respond.reject(file_name.error().message);

    Worker* worker = loaded(*url);
    // A second load of the same URL reuses its worker; the queued task then finds the connection
    // and answers the URL at once.
    if (!worker) worker = m_open.emplace(*url, std::make_unique<Worker>(m_post_to_main)).first->second.get();

    // A failed first open leaves the worker without a connection and the
    // migrations registered, so the next load tries the whole open again.
    worker->post(
        [folder = m_config_dir, limits = m_limits, file_name = std::move(*file_name), url = *url,
         pending = m_pending](std::optional<Database>& database) -> Reply {
            // Already open: neither reopened nor migrated again.
            if (database) return Json(url);
            // The folder is made on the worker thread, at each attempt of a first open.
            if (auto made = make_private_folder(folder); !made) return ErrorText{made.error().message};
            auto opened = Database::open(folder / file_name, limits);
            if (!opened) return ErrorText{opened.error().message};
            // Example: load, close, load of one URL migrates only in the first load, since the
            // entry was erased after it succeeded.
            if (auto migrations = pending->find(url)) {
                if (auto migrated = opened->migrate(*migrations); !migrated) return ErrorText{migrated.error().message};
                // Erased only after success, so a failed migration is tried again by the next
                // load.
                pending->done(url);
            }
            // The connection is kept only after migrating, so any failure above leaves it empty
            // and later queries answer "not loaded".
            database = std::move(*opened);
            return Json(url);
        },
        std::move(call.respond));
}

void SqlService::query(Invocation call, Answer answer) {
    const std::string_view command = answer == Answer::summary ? "execute" : "select";
    auto url = args::required_string(call.args, "db", command);
    if (!url) return call.respond.reject(url.error().message);
    auto text = args::required_string(call.args, "query", command);
    if (!text) return call.respond.reject(text.error().message);
    Json values = Json::array();
    // Absent or null values mean no bindings; anything else but an array is refused.
    if (auto given = call.args.find("values"); given != call.args.end() && !given->is_null()) {
        if (!given->is_array())
            return call.respond.reject(
                args::error_text(command, "values", "expected an array, found " + args::describe(*given)));
        values = std::move(*given);
    }
    Worker* worker = loaded(*url);
    // Only a missing worker is refused here; a worker whose load failed or has not yet run is
    // caught inside the task.
    if (!worker) return call.respond.reject(not_loaded(*url));

    worker->post(
        [answer, url = std::move(*url), text = std::move(*text),
         values = std::move(values)](std::optional<Database>& database) -> Reply {
            if (!database) return ErrorText{not_loaded(url)};
            return to_reply(answer == Answer::summary ? database->execute(text, values)
                                                      : database->select(text, values));
        },
        std::move(call.respond));
}

void SqlService::close(Invocation call) {
    auto url = args::optional_string(call.args, "db", "close");
    if (!url) return call.respond.reject(url.error().message);

    std::vector<std::unique_ptr<Worker>> closing;
    if (*url) {
        auto it = m_open.find(**url);
        // A named URL must be open; closing all with none open resolves true below.
        if (it == m_open.end()) return call.respond.reject(not_loaded(**url));
        closing.push_back(std::move(it->second));
        m_open.erase(it);
    } else {
        for (auto& [open_url, worker] : m_open) closing.push_back(std::move(worker));
        m_open.clear();
    }
    if (closing.empty()) return call.respond.resolve(true);

    // Each worker closes after the calls queued before this one; the answer
    // waits for the last of them. The counter lives on the main thread only.
    auto remaining = std::make_shared<std::size_t>(closing.size());
    // One responder is shared by all close tasks and answered once, by the last to finish.
    auto respond = std::make_shared<Responder>(std::move(call.respond));
    for (auto& worker : closing) {
        worker->post(
            [](std::optional<Database>& database) -> Reply {
                // The connection is closed on the worker thread that used it, after the calls
                // queued before the close.
                database.reset();
                return Json(true);
            },
            Responder([remaining, respond](Reply) {
                // Example: closing three databases resolves true at the third answer; the other
                // answers are dropped.
                if (--*remaining == 0) respond->resolve(true);
            }));
        // Finishing after the post makes the close task the last one this worker runs; the worker
        // is then kept in m_closing until reaped.
        worker->finish();
        m_closing.push_back(std::move(worker));
    }
}

}  // namespace quillane::sql
