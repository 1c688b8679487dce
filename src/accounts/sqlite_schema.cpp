#include "accounts/sqlite_schema.h"

#include <optional>
#include <string>

namespace quorvex {

namespace {

constexpr SqlDialect kSqlite{"INTEGER", "INTEGER PRIMARY KEY", "TEXT"};

/// The file's part of a migration: BEGIN IMMEDIATE holds off every other writer.
class SqliteSchema final : public SchemaStore {
 public:
  explicit SqliteSchema(SqliteConnection& connection) : connection_(connection) {}

  int version() override { return sqliteSchemaVersion(connection_); }
  void begin() override { transaction_.emplace(connection_); }
  void run(const std::string& sql) override { connection_.execute(sql.c_str()); }
  void setVersion(int, int to) override {
    // The pragma takes no parameter; the text is a number of this program's.
    connection_.execute(("PRAGMA user_version = " + std::to_string(to)).c_str());
  }
  void commit() override { transaction_->commit(); }

 private:
  SqliteConnection& connection_;
  std::optional<WriteTransaction> transaction_;
};

}  // namespace

int sqliteSchemaVersion(SqliteConnection& connection) {
  SqliteStatement version(connection, "PRAGMA user_version");
  return version.step() ? static_cast<int>(version.number(0)) : 0;
}

void requireKnownSqliteSchema(SqliteConnection& connection) {
  requireKnownSchema(sqliteSchemaVersion(connection), connection.path());
}

void migrateSqliteSchema(SqliteConnection& connection) {
  SqliteSchema schema(connection);
  migrateSchema(schema, kSqlite, connection.path());
}

}  // namespace quorvex
