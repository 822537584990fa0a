// Runs one tree save pass through the "sql" service, as the page sends it, and
// reports its progress on standard output so that a test can kill it at a
// chosen point:
//
//   tree_pass_writer CONFIG_DIR VARIANT NODES
//
// prints "answered N" after every 100 answers, "commit" just before sending
// COMMIT and "committed" once it has been answered. Exits 1 on any failure.
#include "platform/services/sql/sql_service.hpp"
#include "shell/migrations.hpp"
#include "support/main_queue.hpp"
#include "tree_pass.hpp"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace {

using quillane::ErrorText;
using quillane::Json;
using quillane::Reply;
using quillane::testing::MainQueue;

constexpr const char* db_url = "sqlite:quillane.db";

class Writer {
public:
    explicit Writer(const std::string& config_dir)
        : m_service(config_dir, m_main.poster(), quillane::shell::database_migrations()) {}

    // Sends the call and counts its answer; a failure ends the process.
    void send(std::string command, Json args) {
        quillane::Invocation call;
        call.command = std::move(command);
        call.args = std::move(args);
        call.respond = quillane::Responder([this](Reply reply) {
            if (auto* failure = std::get_if<ErrorText>(&reply)) {
                std::fprintf(stderr, "tree_pass_writer: %s\n", failure->text.c_str());
                std::exit(1);
            }
            if (++m_answered % 100 == 0) {
                std::printf("answered %d\n", m_answered);
                std::fflush(stdout);
            }
        });
        ++m_sent;
        m_service.invoke(std::move(call));
    }

    // Runs answers until every call sent so far has one.
    void settle() {
        if (!m_main.run_until([this] { return m_answered == m_sent; })) {
            std::fprintf(stderr, "tree_pass_writer: no answer\n");
            std::exit(1);
        }
    }

private:
    MainQueue m_main;
    quillane::sql::SqlService m_service;
    int m_sent = 0;
    int m_answered = 0;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tree_pass_writer CONFIG_DIR VARIANT NODES\n");
        return 2;
    }
    const auto rows = quillane::testing::make_tree(std::atoi(argv[2]), std::atoi(argv[3]));
    Writer writer(argv[1]);
    writer.send("load", {{"db", db_url}});
    for (const auto& statement : quillane::testing::tree_pass(rows))
        writer.send("execute", {{"db", db_url}, {"query", statement.query}, {"values", statement.values}});
    writer.settle();
    std::puts("commit");
    std::fflush(stdout);
    writer.send("execute", {{"db", db_url}, {"query", "COMMIT"}});
    writer.settle();
    std::puts("committed");
    std::fflush(stdout);
    return 0;
}
