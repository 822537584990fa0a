#pragma once

// A library tree and the statements of the page's tree save pass for it, as the
// page sends them to the "sql" service: one transaction that detaches and
// deletes every stored row and inserts the tree parents first. Shared by the
// service's tests and the writer process that the crash test kills.

#include "platform/core/json.hpp"

#include <algorithm>
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace quillane::testing {

struct Statement {
    std::string query;
    Json values = Json::array();
};

inline constexpr const char* insert_tree_node =
    "INSERT OR REPLACE INTO tree_nodes (id, name, type, parent_id, file_path, content, source_path, position, "
    "updated_at)\n"
    "         VALUES ($1, $2, $3, $4, $5, $6, $7, $8, strftime('%s', 'now'))";

// Reads the stored tree in the form `stored_rows` gives.
inline constexpr const char* select_stored_tree =
    "SELECT id, name, type, parent_id, content, position FROM tree_nodes ORDER BY id";

// A root folder, 100 folders under it and the rest files spread over them.
// Every variant keeps the ids but renames every node and moves every file to
// another folder, so a stored mix of two variants never equals either one.
inline std::vector<Json> make_tree(int variant, int count, std::size_t content_bytes = 0) {
    constexpr int folders = 100;
    const std::string tag = " v" + std::to_string(variant);
    std::vector<Json> rows;
    rows.push_back({{"id", "root"},
                    {"name", "Quillane" + tag},
                    {"type", "folder"},
                    {"parent_id", nullptr},
                    {"content", nullptr},
                    {"position", 0}});
    for (int folder = 0; folder < folders; ++folder) {
        const std::string id = "folder-" + std::to_string(folder);
        rows.push_back({{"id", id},
                        {"name", "Folder " + std::to_string(folder) + tag},
                        {"type", "folder"},
                        {"parent_id", "root"},
                        {"content", nullptr},
                        {"position", folder}});
        // Parents first: a folder's files follow it.
        for (int file = 0; file < count - 1 - folders; ++file) {
            if ((file + variant) % folders != folder) continue;
            const std::string name = "note-" + std::to_string(file) + tag + ".md";
            rows.push_back({{"id", "file-" + std::to_string(file)},
                            {"name", name},
                            {"type", "file"},
                            {"parent_id", id},
                            {"content", content_bytes == 0 ? Json(nullptr) : Json(std::string(content_bytes, 'x'))},
                            {"position", file / folders}});
        }
    }
    return rows;
}

// BEGIN IMMEDIATE through the last insert; the caller ends the transaction.
inline std::vector<Statement> tree_pass(const std::vector<Json>& rows, const std::string& insert = insert_tree_node) {
    std::vector<Statement> pass{
        {"BEGIN IMMEDIATE"}, {"UPDATE tree_nodes SET parent_id = NULL"}, {"DELETE FROM tree_nodes"}};
    for (const Json& row : rows)
        pass.push_back({insert, Json::array({row["id"], row["name"], row["type"], row["parent_id"], nullptr,
                                             row["content"], nullptr, row["position"]})});
    return pass;
}

// The rows as `select_stored_tree` answers them once the tree is stored.
inline Json stored_rows(std::vector<Json> rows) {
    std::ranges::sort(rows, {}, [](const Json& row) { return row["id"].get<std::string>(); });
    return Json(std::move(rows));
}

}  // namespace quillane::testing
