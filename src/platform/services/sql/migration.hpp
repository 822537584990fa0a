#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace quillane::sql {

// One schema step, applied forward only. The text is stored by digest in the
// database, so it must never change once released: a changed text makes every
// database created with the old one refuse to open.
struct Migration {
    std::int64_t version;
    std::string description;
    std::string sql;
};

// Migrations by database URL ("sqlite:<file name>"). Only the URLs listed here
// can be opened, each at most once migrated per run.
using MigrationRegistry = std::map<std::string, std::vector<Migration>>;

}  // namespace quillane::sql
