#include "shell/migrations.hpp"

#include <array>
#include <cstddef>

namespace quillane::shell {

namespace {

// The text is kept as (indentation, content) pairs so that every blank is
// countable: the lines are joined with single line feeds, with no line feed
// after the last one. Its 28 trailing blanks and the leading empty line are part
// of the recorded digest, as is everything else.
struct Line {
    std::size_t indent;
    std::string_view content;
};

constexpr Line initial_tables_lines[] = {
    {0, ""},
    {32, "CREATE TABLE IF NOT EXISTS tree_nodes ("},
    {36, "id TEXT PRIMARY KEY,"},
    {36, "name TEXT NOT NULL,"},
    {36, "type TEXT NOT NULL CHECK(type IN ('file', 'folder')),"},
    {36, "parent_id TEXT,"},
    {36, "file_path TEXT,"},
    {36, "content TEXT,"},
    {36, "source_path TEXT,"},
    {36, "position INTEGER DEFAULT 0,"},
    {36, "created_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),"},
    {36, "updated_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),"},
    {36, "FOREIGN KEY (parent_id) REFERENCES tree_nodes(id) ON DELETE CASCADE"},
    {32, ");"},
    {0, ""},
    {32, "CREATE TABLE IF NOT EXISTS recent_files ("},
    {36, "id INTEGER PRIMARY KEY AUTOINCREMENT,"},
    {36, "file_path TEXT NOT NULL UNIQUE,"},
    {36, "name TEXT NOT NULL,"},
    {36, "timestamp INTEGER NOT NULL DEFAULT (strftime('%s', 'now')),"},
    {36, "access_count INTEGER DEFAULT 1"},
    {32, ");"},
    {0, ""},
    {32, "CREATE TABLE IF NOT EXISTS settings ("},
    {36, "key TEXT PRIMARY KEY,"},
    {36, "value TEXT NOT NULL,"},
    {36, "updated_at INTEGER NOT NULL DEFAULT (strftime('%s', 'now'))"},
    {32, ");"},
    {0, ""},
    {32, "CREATE INDEX IF NOT EXISTS idx_tree_nodes_parent ON tree_nodes(parent_id);"},
    {32, "CREATE INDEX IF NOT EXISTS idx_tree_nodes_position ON tree_nodes(position);"},
    {32, "CREATE INDEX IF NOT EXISTS idx_recent_files_timestamp ON recent_files(timestamp DESC);"},
    {28, ""},
};

constexpr std::size_t joined_size() {
    std::size_t size = 0;
    for (const Line& line : initial_tables_lines) size += line.indent + line.content.size();
    return size + std::size(initial_tables_lines) - 1;
}

constexpr auto join_lines() {
    std::array<char, joined_size()> text{};
    std::size_t at = 0;
    bool first = true;
    for (const Line& line : initial_tables_lines) {
        if (!first) text[at++] = '\n';
        first = false;
        for (std::size_t i = 0; i < line.indent; ++i) text[at++] = ' ';
        for (char c : line.content) text[at++] = c;
    }
    return text;
}

constexpr auto initial_tables_text = join_lines();
static_assert(initial_tables_text.size() == 2032);

}  // namespace

std::string_view initial_tables_sql() { return {initial_tables_text.data(), initial_tables_text.size()}; }

sql::MigrationRegistry database_migrations() {
    return {
        {std::string(database_url),
         {sql::Migration{
             .version = 1, .description = "create initial tables", .sql = std::string(initial_tables_sql())}}},
    };
}

}  // namespace quillane::shell
