// dlv-server: the delivery application server. Wires the database, the server objects and the
// TCP listener; everything else lives in the libraries.
#include <signal.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/date_time.h"
#include "rpc/dispatcher.h"
#include "rpc/server.h"
#include "rpc/session.h"
#include "server/authorization.h"
#include "server/backup.h"
#include "server/database.h"
#include "server/delivery_server.h"
#include "server/demo/demo_data.h"
#include "server/schema/schema.h"
#include "server/servers.h"

namespace {

// The usage text below and the host's default settings spell out this same number, so change all
// three together.
constexpr std::uint16_t kDefaultPort = 21120;

// The defaults and units here are plain text, not taken from the option structs, so a changed
// default must be changed here too.
const char* const kUsage =
    "usage: dlv-server --db TARGET [options]\n"
    "       dlv-server backup --db TARGET --to FILE [--force]\n"
    "\n"
    "  --db TARGET       SQLite database file, or a PostgreSQL connection string\n"
    "                    (\"postgresql://...\" or \"host=... dbname=...\")\n"
    "  --listen ADDRESS  address to listen on (default 127.0.0.1)\n"
    "  --port PORT       TCP port (default 21120; 0 picks a free one)\n"
    "  --init            create the schema when the database lacks it\n"
    "  --demo            load the demo data into an empty database (creates the schema too)\n"
    "  --today DATE      the day the demo data is built around (YYYY-MM-DD; default today)\n"
    "  --pool N          PostgreSQL connections (default 4; SQLite always uses one)\n"
    "  --answer-spin US  microseconds a connection's thread looks for the next request after an\n"
    "                    answer before it sleeps (default 0: sleeps at once)\n"
    "\n"
    "Limits (docs/protocol.md, \"Limits and time-outs\"):\n"
    "  --max-connections N        connections in all (default 256)\n"
    "  --max-per-address N        connections of one peer address (default 64)\n"
    "  --max-waiting-per-address N  connections of one address not yet logged in (default 16)\n"
    "  --max-waiting N            connections not yet logged in, in all (default 128)\n"
    "  --login-reserve N          last slots given only to addresses with none waiting (default 8)\n"
    "  --login-frame-bytes N      largest frame before a login succeeds (default 4096)\n"
    "  --login-timeout S          seconds from connecting to a complete login (default 30)\n"
    "  --idle-timeout S           seconds without a request before a link is closed (default 1800)\n"
    "  --frame-timeout S          seconds for a frame begun, or a batch of answers, to pass (default 60)\n"
    "  --password-checks N        password checks at once (default 4)\n"
    "  --failure-delay-ms N       first delay after a failed password check (default 250)\n"
    "  --failure-delay-max-ms N   longest delay after failed password checks (default 8000)\n"
    "  --help            this text\n"
    "\n"
    "Prints \"listening on ADDRESS:PORT\" once it serves; stops on SIGINT or SIGTERM.\n"
    "\n"
    "Backup (docs/deployment.md, \"Backups\"):\n"
    "  backup --db TARGET --to FILE  writes a consistent copy of the SQLite database TARGET to FILE,\n"
    "                    also while servers serve and write it; FILE must not exist yet. A PostgreSQL\n"
    "                    TARGET is refused: back it up with pg_dump or pg_basebackup.\n"
    "  --force           replaces an existing FILE\n";

// The values of one server run, with defaults for what the command line leaves out. address, port
// and answerSpin live beside server and are copied into it in main() just before the listener is
// built, so setting them in server directly would be overwritten.
struct Options {
  std::string target;
  std::string address = "127.0.0.1";
  std::uint16_t port = kDefaultPort;
  bool init = false;
  bool demo = false;
  std::optional<dlv::DateTime> today;
  std::size_t pool = 4;
  std::chrono::microseconds answerSpin = dlv::rpc::ServerOptions{}.answerSpin;
  dlv::rpc::ServerOptions server;
  dlv::rpc::SessionOptions sessions;
};

// Ends the program with status 2, while failures at run time return 1. Callers rely on it not
// returning: they go on to use the value they have just checked.
[[noreturn]] void usageError(const std::string& text) {
  std::cerr << "dlv-server: " << text << "\n\n" << kUsage;
  std::exit(2);
}

// Accepts a value only if the whole text was read as a number. "12x" stops after 2 of 3 characters
// and is refused; "abc" or a number too large for the type throws, which leaves used at 0. An
// empty value also has used equal to its size, 0, so it needs its own test.
unsigned long numberArg(std::string_view option, const std::string& value, unsigned long max) {
  std::size_t used = 0;
  unsigned long n = 0;
  try {
    n = std::stoul(value, &used);
  } catch (const std::exception&) {
    used = 0;
  }
  if (used != value.size() || value.empty() || n > max) {
    usageError(std::string(option) + " expects a number from 0 to " + std::to_string(max) + ", got '" +
               value + "'");
  }
  return n;
}

// Second check for options where zero makes no sense: numberArg() lets 0 through, and this ends
// the program with a clearer message. Options for which 0 has a meaning, such as the login reserve
// or the failure delays, skip it.
unsigned long atLeastOne(std::string_view option, unsigned long n) {
  if (n == 0) usageError(std::string(option) + " expects at least 1");
  return n;
}

// Walks the options from argv[first]: `take` gets each option and a way to read the value that
// follows it; --help prints the usage and ends the program.
template <class Take>
void eachOption(int argc, char** argv, int first, Take take) {
  for (int i = first; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Steps i onto the value, so the loop continues behind it. take must call it exactly once for
    // an option with a value and not at all for a flag, or the next option would be swallowed or a
    // value read as an option.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) usageError(std::string(arg) + " needs a value");
      return argv[++i];
    };
    // Handled in order with the rest: an unknown option standing before --help still ends in a
    // usage error with status 2.
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      std::exit(0);
    }
    take(arg, value);
  }
}

// Turns the command line into checked options or ends the program; it does not return a half-valid
// set. When an option is repeated, the last value wins. Rules that span several options are tested
// after the walk, when the order in which they were given no longer matters.
Options parse(int argc, char** argv) {
  Options o;
  eachOption(argc, argv, 1, [&](std::string_view arg, const auto& value) {
    if (arg == "--db") {
      o.target = value();
    } else if (arg == "--listen") {
      o.address = value();
    } else if (arg == "--port") {
      // The limit of 65535 is what makes the narrowing cast lossless.
      o.port = static_cast<std::uint16_t>(numberArg(arg, value(), 65535));
    } else if (arg == "--init") {
      o.init = true;
    } else if (arg == "--demo") {
      o.demo = true;
    } else if (arg == "--today") {
      const std::string text = value();
      o.today = dlv::DateTime::parseIso(text);
      // Refused at once, so an empty today later on means only that the option was not given, and
      // prepare() may then fall back to the current day.
      if (!o.today) usageError("--today expects a date YYYY-MM-DD, got '" + text + "'");
    } else if (arg == "--pool") {
      o.pool = numberArg(arg, value(), 64);
      if (o.pool == 0) usageError("--pool expects at least 1");
    } else if (arg == "--answer-spin") {
      o.answerSpin = std::chrono::microseconds(numberArg(arg, value(), 100000));
    } else if (arg == "--max-connections") {
      o.server.maxConnections = atLeastOne(arg, numberArg(arg, value(), 100000));
    } else if (arg == "--max-per-address") {
      o.server.maxConnectionsPerPeer = atLeastOne(arg, numberArg(arg, value(), 100000));
    } else if (arg == "--max-waiting-per-address") {
      o.server.maxWaitingPerPeer = atLeastOne(arg, numberArg(arg, value(), 100000));
    } else if (arg == "--max-waiting") {
      o.server.maxWaitingLogins = atLeastOne(arg, numberArg(arg, value(), 100000));
    } else if (arg == "--login-reserve") {
      o.server.loginReserve = numberArg(arg, value(), 100000);
    } else if (arg == "--login-frame-bytes") {
      // The upper bound is the protocol's own frame limit, so the frame size before login cannot
      // be set above it; the next line adds the lower bound of 256.
      o.server.maxLoginFrameBytes = numberArg(arg, value(), dlv::rpc::kMaxFrameBytes);
      if (o.server.maxLoginFrameBytes < 256) usageError("--login-frame-bytes expects at least 256");
    } else if (arg == "--login-timeout") {
      o.server.loginTimeout = std::chrono::seconds(atLeastOne(arg, numberArg(arg, value(), 86400)));
    } else if (arg == "--idle-timeout") {
      o.server.idleTimeout = std::chrono::seconds(atLeastOne(arg, numberArg(arg, value(), 7 * 86400)));
    } else if (arg == "--frame-timeout") {
      o.server.frameTimeout = std::chrono::seconds(atLeastOne(arg, numberArg(arg, value(), 86400)));
    } else if (arg == "--password-checks") {
      // The limit of 1024 keeps the value well inside the range of int.
      o.sessions.maxConcurrentChecks = static_cast<int>(atLeastOne(arg, numberArg(arg, value(), 1024)));
    } else if (arg == "--failure-delay-ms") {
      o.sessions.failureDelayBase = std::chrono::milliseconds(numberArg(arg, value(), 60000));
    } else if (arg == "--failure-delay-max-ms") {
      o.sessions.failureDelayMax = std::chrono::milliseconds(numberArg(arg, value(), 600000));
    } else {
      usageError("unknown option '" + std::string(arg) + "'");
    }
  });
  if (o.target.empty()) usageError("--db is required");
  // Also compares a given value with the other's default: --failure-delay-ms 9000 alone is refused
  // against the default maximum of 8000, so raise both.
  if (o.sessions.failureDelayMax < o.sessions.failureDelayBase)
    usageError("--failure-delay-max-ms must not be below --failure-delay-ms");
  return o;
}

struct BackupOptions {
  std::string target;
  std::string file;
  bool force = false;
};

// The options after "backup".
BackupOptions parseBackup(int argc, char** argv) {
  BackupOptions o;
  // Starts at 2 because argv[1] is the word "backup" itself.
  eachOption(argc, argv, 2, [&](std::string_view arg, const auto& value) {
    if (arg == "--db") {
      o.target = value();
    } else if (arg == "--to") {
      o.file = value();
    } else if (arg == "--force") {
      o.force = true;
    } else {
      usageError("backup: unknown option '" + std::string(arg) + "'");
    }
  });
  // Both names are required, and an empty value counts as missing.
  if (o.target.empty()) usageError("backup: --db is required");
  if (o.file.empty()) usageError("backup: --to is required");
  return o;
}

dlv::DateTime localToday() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  localtime_r(&now, &parts);
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 2 become year 2024 and month 3. The day
  // follows the machine's time zone, not UTC.
  return dlv::DateTime::fromParts(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday);
}

// A connection string may hold a password: the log names only the kind of database.
std::string describeTarget(const std::string& target) {
  return dlv::db::isPostgresTarget(target) ? "PostgreSQL database" : "SQLite database " + target;
}

// Brings the database to a state the server can work with, in a fixed order: create the schema if
// asked, check its version, then load demo data. An exception from here reaches main(), which ends
// with status 1 before anything listens.
void prepare(dlv::server::Database& database, const Options& o) {
  database.run([&](dlv::db::Connection& c) {
    // --demo implies --init, because the demo rows need the tables.
    if (o.init || o.demo) {
      const auto outcome = dlv::server::createSchema(c);
      spdlog::info("schema {}",
                   outcome == dlv::server::SchemaOutcome::Created ? "created" : "already current");
    }
    // Read back even after createSchema(), so every start passes the same test. Any difference is
    // refused, whether the database is older or newer than this server.
    const int version = dlv::server::schemaVersion(c);
    if (version != dlv::server::kSchemaVersion) {
      throw std::runtime_error("the database holds delivery schema version " + std::to_string(version) +
                               ", this server needs version " + std::to_string(dlv::server::kSchemaVersion) +
                               " (start it once with --init)");
    }
    if (o.demo) {
      // The branch table alone decides: one row in it counts as existing data. Starting again with
      // --demo therefore does not load the data a second time.
      const bool empty = c.query("SELECT COUNT(*) FROM FILIAL").rows.at(0).values.at(0).toInt() == 0;
      if (empty) {
        const dlv::DateTime day = o.today ? *o.today : localToday();
        dlv::server::loadDemoData(c, day);
        spdlog::info("demo data loaded for {}", day.toIsoDate());
      } else {
        spdlog::info("the database already holds data; demo data not loaded");
      }
    }
  });
}

// `dlv-server backup`: one copy, then exit; status 0 only when the copy is in place.
int runBackup(const BackupOptions& o) {
  // Both messages use this description in place of the raw target, which may be a connection
  // string with a password.
  const std::string source = describeTarget(o.target);
  std::error_code ignored;
  // symlink_status() looks at the link itself, so a link to a missing file also counts as
  // existing. With the error code it does not throw; a path that cannot be examined passes here
  // and is left to the backup call inside the try block.
  if (!o.force && std::filesystem::exists(std::filesystem::symlink_status(o.file, ignored))) {
    std::cerr << "dlv-server: backup: '" << o.file << "' already exists; --force replaces it" << std::endl;
    return 1;
  }
  try {
    const dlv::server::BackupSummary summary = dlv::server::backupDatabase(o.target, o.file, o.force);
    std::cout << "backed up the " << source << " to " << o.file << " (schema version "
              << summary.schemaVersion << ", " << summary.bytes << " bytes)" << std::endl;
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "dlv-server: backup of the " << source << " failed: " << e.what() << std::endl;
    return 1;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The word is recognised only as the first argument; further on it would be refused as an
  // unknown option.
  if (argc >= 2 && std::string_view(argv[1]) == "backup") return runBackup(parseBackup(argc, argv));
  const Options options = parse(argc, argv);
  // The log goes to stderr: stdout carries only the "listening on" line that callers read.
  spdlog::set_default_logger(spdlog::stderr_color_mt("dlv-server"));

  // Block the stop signals before any thread starts, so that only sigwait below receives them.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  // New threads inherit this mask. A stop signal that arrives during start-up stays pending and is
  // taken by sigwait() once the server runs, and another one during the shutdown does not cut
  // stop() short.
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  try {
    spdlog::info("opening the {}", describeTarget(options.target));
    auto database = dlv::server::Database::open(options.target, options.pool);
    // Comes before the listener is built, so no client is served from a database with the wrong
    // schema version.
    prepare(*database, options);

    // Logins are checked against the same database object that the registered servers work on. The
    // dispatcher gets the sessions, and the listener gets the dispatcher.
    auto sessions = std::make_shared<dlv::rpc::SessionManager>(
        std::make_shared<dlv::server::OperatorAuthenticator>(database), options.sessions);
    auto dispatcher = std::make_shared<dlv::rpc::Dispatcher>(sessions);
    // Registered before start(), so the first request already finds its server object.
    dlv::server::registerServers(*dispatcher, database);

    // Joins the limits with the three values kept apart in Options; this copy is what the listener
    // gets.
    dlv::rpc::ServerOptions serverOptions = options.server;
    serverOptions.address = options.address;
    serverOptions.port = options.port;
    serverOptions.answerSpin = options.answerSpin;
    dlv::rpc::Server server(dispatcher, serverOptions);
    server.start();
    // Printed only after start(), because with port 0 the real port is known only then. std::endl
    // flushes, so a caller reading through a pipe sees the line at once.
    std::cout << "listening on " << options.address << ":" << server.port() << std::endl;
    spdlog::info("listening on {}:{}", options.address, server.port());

    int received = 0;
    // Holds the main thread until a stop signal comes.
    sigwait(&stopSignals, &received);
    spdlog::info("signal {} received, stopping", received);
    // Stopped explicitly while the dispatcher, the sessions and the database still exist; leaving
    // the block then destroys the locals in reverse order, the server first.
    server.stop();
    spdlog::info("stopped");
    return 0;
  } catch (const std::exception& e) {
    spdlog::error("dlv-server: {}", e.what());
    std::cerr << "dlv-server: " << e.what() << std::endl;
    return 1;
  }
}
