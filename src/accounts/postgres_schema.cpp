#include "accounts/postgres_schema.h"

#include <optional>

namespace quorvex {

namespace {

// The advisory lock every migrating machine takes first; the store's other locks use other keys.
constexpr int64_t kSchemaLock = 0x71756f7276657801;  // "quorvex" and 1

constexpr SqlDialect kPostgres{"BIGINT", "BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY",
                               "BYTEA"};

/// The database's part of a migration.
class PostgresSchema final : public SchemaStore {
 public:
  explicit PostgresSchema(PgConnection& connection) : connection_(connection) {}

  int version() override {
    // Read from the catalogue with this statement's snapshot: a name lookup may answer from the
    // session's cache, stale after waiting for another machine's migration.
    PgResult table = connection_.run(
        "SELECT count(*) FROM pg_catalog.pg_class c "
        "JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relname = 'schema_version' AND n.nspname = current_schema()");
    if (table.number(0, 0) == 0) return 0;
    PgResult version = connection_.run("SELECT max(version) FROM schema_version");
    return static_cast<int>(version.optionalNumber(0, 0).value_or(0));
  }
  void begin() override {
    transaction_.emplace(connection_);
    connection_.run("SELECT pg_advisory_xact_lock($1)", {PgParam::number(kSchemaLock)});
  }
  void run(const std::string& sql) override { connection_.execute(sql.c_str()); }
  void setVersion(int from, int to) override {
    if (from == 0) connection_.run("CREATE TABLE schema_version (version INTEGER NOT NULL)");
    connection_.run("DELETE FROM schema_version");
    connection_.run("INSERT INTO schema_version (version) VALUES ($1)", {PgParam::number(to)});
  }
  void commit() override { transaction_->commit(); }

 private:
  PgConnection& connection_;
  std::optional<PgTransaction> transaction_;
};

}  // namespace

void migratePostgresSchema(PgConnection& connection, const std::string& uri) {
  PostgresSchema schema(connection);
  migrateSchema(schema, kPostgres, uri);
}

}  // namespace quorvex
