/*
 * Pins the exact text of the first migration and its place in the migration registry. Editing the
 * text by a single byte changes its size or its SHA-384. The SQL service compares that digest with
 * the checksum a database has recorded, so such an edit would make existing databases fail to
 * load.
 */
#include "shell/migrations.hpp"
#include "platform/services/sql/sha384.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Renders the digest as lower-case hex, two characters per byte; the three-byte buffer holds one
// pair and its terminator.
std::string hex(const quillane::sql::Sha384& digest) {
    std::string text;
    char pair[3];
    for (auto byte : digest) {
        std::snprintf(pair, sizeof pair, "%02x", byte);
        text += pair;
    }
    return text;
}

TEST(SqlMigrationText, InitialTablesTextIsExactToTheByte) {
    const std::string_view text = quillane::shell::initial_tables_sql();
    EXPECT_EQ(text.size(), 2032u);
    EXPECT_EQ(hex(quillane::sql::sha384(text)),
              "241ec86bd19d58e8ebd72de297dbcdfcfc006a03e24181da7b49bff10c684551fce91c783fcb59fe6d14e65b2fac38ef");
}

TEST(SqlMigrationText, RegistryHoldsMigrationOneForTheAppDatabase) {
    const auto registry = quillane::shell::database_migrations();
    ASSERT_EQ(registry.size(), 1u);
    ASSERT_TRUE(registry.contains("sqlite:quillane.db"));
    // The registry is keyed by the database URL the page loads, and that URL has exactly one
    // migration, version 1.
    const auto& list = registry.at("sqlite:quillane.db");
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].version, 1);
    EXPECT_EQ(list[0].description, "create initial tables");
    EXPECT_EQ(list[0].sql, quillane::shell::initial_tables_sql());
}

}  // namespace
