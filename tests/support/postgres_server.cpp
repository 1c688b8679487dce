/*
 * Runs a private PostgreSQL server for tests, in a temporary directory and on a free loopback
 * port. The constructor runs initdb, writes the access rules, starts the server and gives the
 * board role its password; newDatabase() then hands out connection URLs. Those URLs carry no
 * password, since libpq finds it through the PGPASSFILE variable set for the whole process.
 * Running servers are also kept in a process-wide list, so an exit handler can stop those whose
 * destructor never ran.
 */
#include "support/postgres_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "accounts/account_store.h"
#include "support/loopback.h"

namespace quorvex::testing {

namespace {

using std::chrono::steady_clock;

/// The user the server runs as: initdb refuses root, so a root test hands it to postgres.
struct ServerUser {
  bool switchUser = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

ServerUser serverUser() {
  ServerUser user;
  // Without root the server simply runs as the user running the tests, and uid and gid go unused.
  if (geteuid() != 0) return user;
  for (const char* name : {"postgres", "nobody"}) {
    if (passwd* entry = getpwnam(name)) {
      user.switchUser = true;
      user.uid = entry->pw_uid;
      user.gid = entry->pw_gid;
      return user;
    }
  }
  throw std::runtime_error("running as root with neither a postgres nor a nobody user");
}

/// Starts argv as the server's user, output appended to log; with dieWithUs, the kernel sends
/// it SIGQUIT (PostgreSQL's immediate shutdown) should this process die first.
pid_t spawn(const std::vector<std::string>& argv, const std::string& log, bool dieWithUs) {
  // The user lookup can throw and the array allocates, so both are done before fork; the child is
  // left with little more than system calls.
  ServerUser user = serverUser();
  std::vector<char*> args;
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  // Taken before fork so that the child can tell whether its parent died before prctl took effect;
  // no death signal would come then.
  pid_t parent = getpid();
  pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid > 0) return pid;
  // Groups go first and the user last, because after setuid the process no longer has the right to
  // change its groups.
  if (user.switchUser &&
      (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)) {
    _exit(126);
  }
  // Set after the switch, which would clear it.
  if (dieWithUs && (prctl(PR_SET_PDEATHSIG, SIGQUIT) != 0 || getppid() != parent)) _exit(126);
  // Opened after the switch, so the log belongs to the server's user and must lie in a directory
  // that user can write to.
  int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  int in = ::open("/dev/null", O_RDONLY);
  if (out < 0 || in < 0) _exit(126);
  dup2(in, 0);
  dup2(out, 1);
  dup2(out, 2);
  execv(args[0], args.data());
  _exit(127);
}

/// Waits for pid for up to limit; true when it ended.
bool reap(pid_t pid, std::chrono::milliseconds limit, int* status = nullptr) {
  // Polls without blocking, so a limit of 0 is a single look. A pid that is no longer our child
  // (ECHILD) counts as ended.
  auto deadline = steady_clock::now() + limit;
  for (;;) {
    int got = 0;
    pid_t done = waitpid(pid, &got, WNOHANG);
    if (done == pid || (done < 0 && errno == ECHILD)) {
      if (status != nullptr) *status = got;
      return true;
    }
    if (steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool executable(const std::string& path) {
  return access(path.c_str(), X_OK) == 0;
}

/// What pg_config says, run without a shell.
std::optional<std::string> pgConfigBinDirectory() {
  std::optional<std::string> text = runProgram({"pg_config", "--bindir"});
  if (!text) return std::nullopt;
  while (!text->empty() && (text->back() == '\n' || text->back() == '\r')) text->pop_back();
  return text;
}

/// The board's password, made once per test process, and the .pgpass file that holds it.
struct BoardPassword {
  BoardPassword() : password(newVisitId()) {
    file = dir.path + "/pgpass";
    {
      // The inner block closes the stream, so the line is on file before anything reads it.
      std::ofstream out(file);
      // The fields are host, port, database, user and password; the stars let one line serve every
      // server and database of the process.
      out << "*:*:*:board:" << password << "\n";
    }
    chmod(file.c_str(), 0600);  // libpq ignores a file others can read
    setenv("PGPASSFILE", file.c_str(), 1);
  }
  TempDir dir;
  std::string password;
  std::string file;
};

BoardPassword& boardPassword() {
  static BoardPassword password;
  return password;
}

/// Servers still running, stopped by an exit handler should a test end without destructors.
std::vector<pid_t>& liveServers() {
  static std::vector<pid_t> servers;
  return servers;
}

void stopLiveServers() {
  // All servers are signalled before the first wait, so they shut down side by side.
  for (pid_t pid : liveServers()) {
    // A server stopped by freeze() would not act on SIGQUIT until it is continued.
    kill(pid, SIGCONT);
    kill(pid, SIGQUIT);
  }
  for (pid_t pid : liveServers()) {
    if (!reap(pid, std::chrono::seconds(5))) kill(pid, SIGKILL);
  }
  liveServers().clear();
}

void forget(pid_t pid) {
  std::erase(liveServers(), pid);
}

// Mode 0700 with the server's user as owner: initdb and the server write here, and PostgreSQL
// refuses a data directory open to others.
void ownedByServerUser(const std::string& path) {
  ServerUser user = serverUser();
  if (::mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + path);
  if (user.switchUser && chown(path.c_str(), user.uid, user.gid) != 0) {
    throw std::runtime_error("cannot hand " + path + " to the server's user");
  }
}

}  // namespace

std::optional<std::string> postgresBinDirectory() {
  std::vector<std::string> candidates;
  if (std::optional<std::string> configured = pgConfigBinDirectory()) {
    candidates.push_back(*configured);
  }
  glob_t found{};
  if (glob("/usr/lib/postgresql/*/bin", 0, nullptr, &found) == 0) {
    // glob sorts its results as text, so walking backwards tries 16 before 15. The directory
    // pg_config names still comes first.
    for (size_t i = found.gl_pathc; i-- > 0;) candidates.push_back(found.gl_pathv[i]);
  }
  globfree(&found);
  for (const std::string& candidate : candidates) {
    // A directory with client tools alone is passed over, since both programs are needed to make
    // and run a server.
    if (executable(candidate + "/initdb") && executable(candidate + "/postgres")) {
      return candidate;
    }
  }
  return std::nullopt;
}

PostgresServer::PostgresServer() {
  std::optional<std::string> bin = postgresBinDirectory();
  if (!bin) throw std::runtime_error("no PostgreSQL server binaries");
  bin_ = *bin;
  // The first call makes the password and sets PGPASSFILE, ahead of any connection that needs
  // them.
  boardPassword();
  static std::once_flag handler;
  std::call_once(handler, [] { std::atexit(stopLiveServers); });
  chmod(dir_.path.c_str(), 0711);  // the server's user passes through, sees nothing
  data_ = dir_.path + "/data";
  sockets_ = dir_.path + "/run";
  ownedByServerUser(data_);
  ownedByServerUser(sockets_);
  std::string log = sockets_ + "/initdb.log";
  pid_t initdb = spawn({bin_ + "/initdb", "-D", data_, "-U", "postgres", "-A", "trust", "--no-sync",
                        "-E", "UTF8", "--locale=C"},
                       log, true);
  int status = 0;
  if (!reap(initdb, std::chrono::seconds(60), &status) || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0) {
    kill(initdb, SIGKILL);
    throw std::runtime_error("initdb failed: " + readWholeFile(log));
  }
  // The superuser only through the socket in our own directory; the board over loopback
  // with its password.
  std::ofstream(data_ + "/pg_hba.conf") << "local all postgres trust\n"
                                        << "host all board 127.0.0.1/32 scram-sha-256\n";
  // Another process could take the port before the server binds it; start() would then throw with
  // the server's log.
  port = freeLoopbackPort();
  start();
  adminQuery("postgres", "CREATE ROLE board LOGIN");
  // This connection serves only to compute the verifier, which libpq does on the client side, so
  // the plain password is never sent to the server.
  PGconn* conn = PQconnectdb(
      ("host=" + sockets_ + " port=" + std::to_string(port) + " user=postgres dbname=postgres")
          .c_str());
  char* verifier =
      PQencryptPasswordConn(conn, boardPassword().password.c_str(), "board", "scram-sha-256");
  // Copied before PQfreemem releases it; a null result becomes an empty string, which is checked
  // once the connection is closed.
  std::string hashed = verifier != nullptr ? verifier : "";
  PQfreemem(verifier);
  PQfinish(conn);
  if (hashed.empty()) throw std::runtime_error("cannot hash the board's password");
  // The catalogue takes the hashed password as a parameter; ALTER ROLE would need it inline.
  adminQuery("postgres", "UPDATE pg_authid SET rolpassword = $1 WHERE rolname = 'board'", {hashed});
}

PostgresServer::~PostgresServer() {
  stop();
}

PostgresServer& PostgresServer::shared() {
  static PostgresServer server;
  return server;
}

void PostgresServer::start() {
  // Calling start() on a running server does nothing; after stop() it starts again with the same
  // data and port.
  if (pid_ > 0) return;
  pid_ = spawn({bin_ + "/postgres", "-D", data_, "-p", std::to_string(port), "-k", sockets_, "-c",
                "listen_addresses=127.0.0.1", "-c", "max_connections=50", "-c", "fsync=off"},
               sockets_ + "/server.log", true);
  // Listed before the wait below, so the exit handler knows of the server even if the process ends
  // during startup.
  liveServers().push_back(pid_);
  std::string admin =
      "host=" + sockets_ + " port=" + std::to_string(port) + " user=postgres dbname=postgres";
  auto deadline = steady_clock::now() + std::chrono::seconds(30);
  while (PQping(admin.c_str()) != PQPING_OK) {
    int status = 0;
    // The zero limit only checks whether the server has already died, which ends the wait at once
    // instead of after 30 seconds.
    if (reap(pid_, std::chrono::milliseconds(0), &status) || steady_clock::now() > deadline) {
      forget(pid_);
      pid_ = -1;
      throw std::runtime_error("the server did not start: " +
                               readWholeFile(sockets_ + "/server.log"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void PostgresServer::stop() {
  if (pid_ <= 0) return;
  // Continue first, in case the server is frozen, then ask for an immediate shutdown; SIGKILL
  // follows only if 10 seconds were not enough.
  kill(pid_, SIGCONT);
  kill(pid_, SIGQUIT);
  if (!reap(pid_, std::chrono::seconds(10))) {
    kill(pid_, SIGKILL);
    reap(pid_, std::chrono::seconds(10));
  }
  forget(pid_);
  pid_ = -1;
}

void PostgresServer::freeze() {
  // The signal goes to the main server process alone; backends it has already forked for open
  // connections keep running.
  kill(pid_, SIGSTOP);
}

void PostgresServer::thaw() {
  kill(pid_, SIGCONT);
}

std::string PostgresServer::newDatabase() {
  // A name of our own making: CREATE DATABASE takes no parameter for it.
  std::string name = "board_" + std::to_string(++databases_);
  adminQuery("postgres", "CREATE DATABASE " + name + " OWNER board");
  return "postgresql://board@127.0.0.1:" + std::to_string(port) + "/" + name;
}

// Opens a superuser connection through the private socket for one statement and returns the first
// column of the first row, or an empty string when there are no rows. Values belong in params,
// where they need no quoting; a failed connection or statement throws.
std::string PostgresServer::adminQuery(const std::string& database, const std::string& sql,
                                       const std::vector<std::string>& params) {
  PGconn* conn = PQconnectdb(
      ("host=" + sockets_ + " port=" + std::to_string(port) + " user=postgres dbname=" + database)
          .c_str());
  if (PQstatus(conn) != CONNECTION_OK) {
    std::string message = PQerrorMessage(conn);
    // libpq hands out a connection object even when connecting failed, and it has to be released
    // as well.
    PQfinish(conn);
    throw std::runtime_error("cannot connect as the superuser: " + message);
  }
  std::vector<const char*> values;
  // These pointers lead into params, which outlives the call below.
  for (const std::string& param : params) values.push_back(param.c_str());
  PGresult* result = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr,
                                  values.data(), nullptr, nullptr, 0);
  ExecStatusType status = PQresultStatus(result);
  std::string value;
  if (status == PGRES_TUPLES_OK && PQntuples(result) > 0) value = PQgetvalue(result, 0, 0);
  // Message and value are copied out first, because PQclear frees the memory they come from.
  std::string message = PQresultErrorMessage(result);
  PQclear(result);
  PQfinish(conn);
  if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK) {
    throw std::runtime_error(sql + ": " + message);
  }
  return value;
}

}  // namespace quorvex::testing
