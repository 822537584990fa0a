#pragma once

#include "platform/services/sql/migration.hpp"

#include <string_view>

namespace quillane::shell {

// The one database of the app and its schema history.
inline constexpr std::string_view database_url = "sqlite:quillane.db";

// {database_url: [migration 1]}, handed to the SQL service at start.
sql::MigrationRegistry database_migrations();

// The text of migration 1, exact to the byte: databases record its SHA-384
// digest and refuse to open under any other text.
std::string_view initial_tables_sql();

}  // namespace quillane::shell
