#include "accounts/postgres_connection.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "line/poll_timeout.h"

namespace quorvex {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Asked of the server for every session: it gives up on a statement, or on a transaction left
// open by a node that vanished, by itself rather than holding locks for the rest.
constexpr const char* kSessionOptions =
    "-c statement_timeout=5000 -c idle_in_transaction_session_timeout=10000";

/// Server messages end in a line break; the store's messages do not.
std::string trimmed(std::string message) {
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return message;
}

/// A refusal worth trying again at once: every slot taken (53300), or the server starting up
/// or recovering (57P03). The verbose message carries the SQLSTATE ahead of the text.
bool refusedForNow(const std::string& message) {
  return message.find("53300:") != std::string::npos || message.find("57P03:") != std::string::npos;
}

}  // namespace

std::optional<std::string> postgresUriProblem(const std::string& uri) {
  // The first thing a PostgreSQL store does, so the sysop who names one learns here of a
  // missing libpq, and nobody else ever does.
  try {
    libpq();
  } catch (const StoreError& missing) {
    return std::string("--users: ") + missing.what();
  }
  char* error = nullptr;
  PQconninfoOption* options = libpq().PQconninfoParse(uri.c_str(), &error);
  if (options == nullptr) {
    // libpq's reason quotes the URI, which may hold what should never be on a command line.
    libpq().PQfreemem(error);
    return "--users: not a PostgreSQL connection URI "
           "(postgresql://[USER@]HOST[:PORT]/DATABASE[?PARAMETER=VALUE...])";
  }
  bool password = false;
  for (PQconninfoOption* option = options; option->keyword != nullptr; ++option) {
    if (std::string_view(option->keyword) == "password" && option->val != nullptr &&
        option->val[0] != '\0') {
      password = true;
    }
  }
  libpq().PQconninfoFree(options);
  // Not even quoted back: the command line is readable by every user of the machine.
  if (password) {
    return "--users: the PostgreSQL URI holds a password, which the command line shows to "
           "every user of the machine; write the URI without it and put the password in "
           "~/.pgpass (or the file PGPASSFILE names), mode 0600";
  }
  return std::nullopt;
}

PgParam PgParam::optionalNumber(std::optional<int64_t> value) {
  if (value) return number(*value);
  PgParam param{"", kNumber};
  param.null = true;
  return param;
}

PgResult::PgResult(PGresult* result)
    : result_(result, [](PGresult* kept) { libpq().PQclear(kept); }) {}

std::string PgResult::errorMessage() const {
  return libpq().PQresultErrorMessage(result_.get());
}

int PgResult::rows() const {
  return libpq().PQntuples(result_.get());
}

bool PgResult::isNull(int row, int column) const {
  return libpq().PQgetisnull(result_.get(), row, column) != 0;
}

bool PgResult::ok() const {
  ExecStatusType status = libpq().PQresultStatus(result_.get());
  return !empty() && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK);
}

int64_t PgResult::changed() const {
  return std::strtoll(libpq().PQcmdTuples(result_.get()), nullptr, 10);
}

std::string PgResult::text(int row, int column) const {
  return std::string(libpq().PQgetvalue(result_.get(), row, column),
                     static_cast<size_t>(libpq().PQgetlength(result_.get(), row, column)));
}

int64_t PgResult::number(int row, int column) const {
  return std::strtoll(libpq().PQgetvalue(result_.get(), row, column), nullptr, 10);
}

std::optional<int64_t> PgResult::optionalNumber(int row, int column) const {
  if (isNull(row, column)) return std::nullopt;
  return number(row, column);
}

std::string PgRow::text(int column) const {
  return result.text(row, column);
}

int64_t PgRow::number(int column) const {
  return result.number(row, column);
}

std::optional<int64_t> PgRow::optionalNumber(int column) const {
  return result.optionalNumber(row, column);
}

PgConnection::PgConnection(const std::string& uri) : uri_(uri) {
  const char* keywords[] = {"dbname", "options", "fallback_application_name", nullptr};
  const char* values[] = {uri.c_str(), kSessionOptions, "quorvex", nullptr};
  auto deadline = SteadyClock::now() + kPostgresDeadline;
  std::minstd_rand jitter(static_cast<unsigned>(getpid()) ^
                          static_cast<unsigned>(SteadyClock::now().time_since_epoch().count()));
  for (;;) {
    conn_ = libpq().PQconnectStartParams(keywords, values, 1);
    if (conn_ == nullptr) throw StoreError("user base " + uri_ + ": out of memory");
    libpq().PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);
    PostgresPollingStatusType state =
        libpq().PQstatus(conn_) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
      if (!waitFor(state == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
        drop();
        fail("cannot connect", "no answer within 5 seconds");
      }
      state = libpq().PQconnectPoll(conn_);
    }
    if (state == PGRES_POLLING_OK && libpq().PQsetnonblocking(conn_, 1) == 0) return;
    std::string message = trimmed(libpq().PQerrorMessage(conn_));
    drop();
    // Slots free up within milliseconds as other nodes finish their short operations.
    auto pause = std::chrono::milliseconds(std::uniform_int_distribution<int>(5, 50)(jitter));
    if (!refusedForNow(message) || SteadyClock::now() + pause >= deadline) {
      fail("cannot connect", message);
    }
    std::this_thread::sleep_for(pause);
  }
}

PgConnection::~PgConnection() {
  drop();
}

void PgConnection::drop() {
  if (conn_ != nullptr) libpq().PQfinish(conn_);
  conn_ = nullptr;
}

void PgConnection::fail(const std::string& what, const std::string& message) const {
  throw StoreError("user base " + uri_ + ": " + what + ": " + message);
}

bool PgConnection::waitFor(short events, SteadyClock::time_point deadline) const {
  for (;;) {
    int wait = pollTimeout(deadline);
    if (wait == 0) return false;
    pollfd fd{libpq().PQsocket(conn_), events, 0};
    int ready = ::poll(&fd, 1, wait);
    if (ready > 0) return true;  // errors too: libpq finds out what happened
    if (ready < 0 && errno != EINTR) return true;
  }
}

PgResult PgConnection::run(const char* sql, std::initializer_list<PgParam> params) {
  std::vector<Oid> types;
  std::vector<const char*> values;
  std::vector<int> lengths, formats;
  for (const PgParam& param : params) {
    types.push_back(param.type);
    values.push_back(param.null ? nullptr : param.value.data());
    lengths.push_back(static_cast<int>(param.value.size()));
    formats.push_back(param.type == PgParam::kBytes ? 1 : 0);  // bytes go as they are
  }
  return exchange([&] {
    return libpq().PQsendQueryParams(conn_, sql, static_cast<int>(types.size()), types.data(),
                                     values.data(), lengths.data(), formats.data(), 0);
  });
}

void PgConnection::execute(const char* sql) {
  exchange([&] { return libpq().PQsendQuery(conn_, sql); });
}

template <typename Send>
PgResult PgConnection::exchange(Send send) {
  if (conn_ == nullptr) fail("cannot query", "the connection was lost");
  auto deadline = SteadyClock::now() + kPostgresDeadline;
  auto lost = [&](const char* what) {
    std::string message = trimmed(libpq().PQerrorMessage(conn_));
    drop();
    fail(what, message);
  };
  auto timedOut = [&]() {
    drop();
    fail("cannot query", "no answer within 5 seconds");
  };
  if (send() == 0) lost("cannot send");
  for (int flushed; (flushed = libpq().PQflush(conn_)) != 0;) {
    if (flushed < 0) lost("cannot send");
    if (!waitFor(POLLIN | POLLOUT, deadline)) timedOut();
    if (libpq().PQconsumeInput(conn_) == 0) lost("cannot read");
  }
  PgResult kept(nullptr);
  for (;;) {
    while (libpq().PQisBusy(conn_) != 0) {
      if (!waitFor(POLLIN, deadline)) timedOut();
      if (libpq().PQconsumeInput(conn_) == 0) lost("cannot read");
    }
    PGresult* result = libpq().PQgetResult(conn_);
    if (result == nullptr) break;
    // The first failure tells what went wrong; otherwise the last result is the answer.
    if (kept.failed()) {
      libpq().PQclear(result);
    } else {
      kept = PgResult(result);
    }
  }
  if (!kept.ok()) {
    std::string message =
        trimmed(kept.empty() ? libpq().PQerrorMessage(conn_) : kept.errorMessage());
    if (libpq().PQstatus(conn_) == CONNECTION_BAD) drop();
    fail("cannot read or write", message);
  }
  return kept;
}

PgTransaction::PgTransaction(PgConnection& connection) : connection_(connection) {
  connection_.run("BEGIN");
}

PgTransaction::~PgTransaction() {
  if (done_ || !connection_.usable()) return;
  try {
    connection_.run("ROLLBACK");
  } catch (const StoreError&) {
    // The connection closes next; the server rolls back what it had open.
  }
}

void PgTransaction::commit() {
  connection_.run("COMMIT");
  done_ = true;
}

}  // namespace quorvex
