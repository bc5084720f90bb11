// The real dlv-server program over loopback: started from the build tree on a temporary SQLite
// database with the demo data and an ephemeral port, called with TNetConnection over TCP, sent
// malformed requests, and stopped by signal.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/data_packet.h"
#include "core/date_time.h"
#include "rpc/errors.h"
#include "rpc/framing.h"
#include "rpc/messages.h"
#include "rpc/net_connection.h"
#include "rpc/transport.h"
#include "server/authorization.h"
#include "server/database.h"
#include "server/schema/schema.h"
#include "server/servers.h"

namespace dlv::server {
namespace {

namespace fs = std::filesystem;

// The object name that both the connection objects and the hand-built call texts address. kDay
// goes to the server as --today and into the calls as the flight day, so the demo rows and the
// questions asked about them agree.
const char* const kDelivery = "Dlv25200.rdmManuDelivery";
const char* const kDay = "2026-12-18";

// <build>/apps/dlv-server/dlv-server, found from this test's own path (<build>/tests/...).
fs::path serverBinary() {
  fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  for (int up = 0; up < 4; ++up, dir = dir.parent_path()) {
    fs::path candidate = dir / "apps" / "dlv-server" / "dlv-server";
    if (fs::exists(candidate)) return candidate;
  }
  return {};
}

// One dlv-server process; stdout is read for the bound port, stderr goes to a file.
class ServerProcess {
 public:
  // Starts the binary with `args`; when `waitForPort`, reads stdout up to the "listening on" line.
  void start(const std::vector<std::string>& args, bool waitForPort = true) {
    binary_ = serverBinary();
    // An ASSERT leaves only start(), not the test that called it. pid_ then stays -1 and port_
    // stays 0, which is how callers can tell that nothing is running.
    ASSERT_FALSE(binary_.empty()) << "dlv-server binary not found beside the tests; build target dlv-server";
    // The process id keeps parallel test runs apart, and the counter keeps apart the servers
    // started within one run.
    log_ = fs::path(::testing::TempDir()) /
           ("dlv_server_" + std::to_string(::getpid()) + "_" + std::to_string(++count_) + ".log");
    // The child writes to out[1] and the parent reads from out[0]; each side closes the end it
    // does not use.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    pid_ = ::fork();
    ASSERT_GE(pid_, 0);
    // The child only rewires its output and calls execv. That call returns only on failure, and
    // _exit(127) then ends the child without running the test framework's exit handlers a second
    // time.
    if (pid_ == 0) {
      ::dup2(out[1], 1);
      // If the log cannot be opened, the child keeps the stderr it inherited.
      FILE* err = std::fopen(log_.c_str(), "w");
      if (err != nullptr) ::dup2(::fileno(err), 2);
      ::close(out[0]);
      // execv wants a null-terminated array whose first entry is the program itself. The pointers
      // refer to strings that live until the call replaces the process image.
      std::vector<char*> argv;
      argv.push_back(const_cast<char*>(binary_.c_str()));
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(binary_.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    // The parent has given up its write end by now. Otherwise a read would never see the end of
    // the stream, and the draining loop in waitExit would block after the server is gone.
    stdout_ = out[0];
    if (waitForPort) readPort();
  }

  // Reads stdout until the process ends (at most 20 s); its exit code, -1 on a time-out or signal.
  int waitExit(std::string* output = nullptr) {
    // The wait is cut into slices of at most 100 ms, so the loop alternates between emptying the
    // pipe and asking whether the child has ended. Reading along the way keeps a talkative child
    // from blocking on a full pipe.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 100) > 0) {
        char buffer[512];
        const ssize_t n = ::read(stdout_, buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
      }
      int status = 0;
      // WNOHANG gives 0 while the child still runs. Once it is reaped, pid_ is cleared so that
      // neither stop() nor the destructor signals a number the system may have given to another
      // process.
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        // What the process wrote before it ended may still wait in the pipe.
        char buffer[512];
        for (ssize_t n; (n = ::read(stdout_, buffer, sizeof buffer)) > 0;)
          text.append(buffer, static_cast<std::size_t>(n));
        if (output != nullptr) *output = text;
        // A process killed by a signal has no exit code. Reporting -1 for it lets a test tell a
        // handled signal, which ends in a normal exit, from an unhandled one.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    // On a time-out the output is not handed over and pid_ is kept, so the destructor still kills
    // and reaps the child.
    return -1;
  }

  int stop(int signal = SIGTERM) {
    // Guards against kill() with a pid of 0 or less, which would address a whole group of
    // processes instead of one child.
    if (pid_ <= 0) return -1;
    ::kill(pid_, signal);
    return waitExit();
  }

  ~ServerProcess() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (stdout_ >= 0) ::close(stdout_);
    // The log only matters to a test that failed; the others leave nothing behind.
    if (log_.empty()) return;
    if (::testing::Test::HasFailure())
      std::cerr << "the dlv-server log is kept in " << log_ << "\n";
    else
      fs::remove(log_);
  }

  // Stays 0 until readPort has seen the server's line, so 0 means "not started".
  std::uint16_t port() const { return port_; }
  std::string log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

 private:
  // Takes one byte at a time, so nothing beyond the port line is consumed and later output is left
  // for waitExit to collect.
  void readPort() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::string line;
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd p{stdout_, POLLIN, 0};
      if (::poll(&p, 1, 100) <= 0) continue;
      char c = 0;
      // End of stream means the server ended before it listened. Leaving the loop reports this at
      // once instead of waiting out the minute.
      if (::read(stdout_, &c, 1) != 1) break;
      if (c != '\n') {
        line += c;
        continue;
      }
      const std::string prefix = "listening on 127.0.0.1:";
      if (line.rfind(prefix, 0) == 0) {
        port_ = static_cast<std::uint16_t>(std::stoi(line.substr(prefix.size())));
        return;
      }
      line.clear();
    }
    // FAIL returns from readPort only. The port stays 0, and the fixture's SetUp skips its tests
    // on that.
    FAIL() << "dlv-server did not report its port; its log:\n" << log();
  }

  static inline int count_ = 0;
  fs::path binary_;
  fs::path log_;
  pid_t pid_ = -1;
  int stdout_ = -1;
  std::uint16_t port_ = 0;
};

// One server and one database serve all the tests of this suite, so a row or number written by one
// test is there for the next. Tests must not count on a fresh database.
class LoopbackTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    db_ = (fs::path(::testing::TempDir()) / ("dlv_loopback_" + std::to_string(::getpid()) + ".sqlite"))
              .string();
    server_ = new ServerProcess();
    // Port 0 lets the system choose a free port, so parallel runs do not collide; the number is
    // read back from the server's output.
    server_->start({"--db", db_, "--demo", "--today", kDay, "--port", "0"});
  }
  static void TearDownTestSuite() {
    // Deleting the object ends the process first; only then are the database files removed, so the
    // server no longer has them open.
    delete server_;
    server_ = nullptr;
    // SQLite in write-ahead mode keeps its -wal and -shm files beside the database. Removing a
    // file that does not exist is no error here.
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(db_ + suffix);
  }

 protected:
  void SetUp() override {
    // A skip in SetUp keeps the test body from running, so the bodies may use server_ and its port
    // without checking again.
    if (server_ == nullptr || server_->port() == 0) GTEST_SKIP() << "the server did not start (see above)";
  }

  static std::unique_ptr<rpc::TNetConnection> connect(const std::string& op = "ADMIN",
                                                      const std::string& password = "admin123") {
    auto net = std::make_unique<rpc::TNetConnection>(kDelivery);
    net->setHost("127.0.0.1");
    net->setPort(server_->port());
    net->connect();
    net->login(op, password);
    return net;
  }

  // A raw link logged in as ADMIN; its session token.
  static std::string rawLogin(rpc::TcpTransport& link) {
    // Works below TNetConnection, so a test can send any text on the same link and use the token
    // in requests it builds itself.
    const rpc::Answer answer = rpc::parseAnswer(link.roundTrip(rpc::makeLoginText(1, "ADMIN", "admin123")));
    EXPECT_FALSE(answer.error.has_value());
    return answer.result.at("session").get<std::string>();
  }

  // The server still answers a fresh client.
  static void expectStillServing() {
    // A new connection and login are used on purpose: an answer then shows that accepting,
    // authenticating and calling still work, not merely that an old link survived.
    auto net = connect();
    const Variant answer = net->call("GetSeqNum", {"0004"});
    ASSERT_EQ(answer.kind(), VariantKind::Packet);
    EXPECT_EQ(answer.packetRef().value(0, "IDUTSEQNUMRE"), Variant("S"));
  }

  static inline ServerProcess* server_ = nullptr;
  static inline std::string db_;
};

TEST_F(LoopbackTest, GetDeliveryOverTcp) {
  auto net = connect();
  const Variant answer =
      net->call("GetDelivery", {"0001", "0001", "1001", "T1", Variant(*DateTime::parseIso(kDay))});
  ASSERT_EQ(answer.kind(), VariantKind::Packet);
  const DataPacket& p = answer.packetRef();
  ASSERT_EQ(p.rows.size(), 5u);
  EXPECT_EQ(p.value(0, "DSDELIVERY"), Variant("1 - Delivery Nacional"));
  EXPECT_EQ(p.fields.at(static_cast<std::size_t>(p.fieldIndex("NRDELIVERY"))).type, FieldType::Float);
  // The error result of a connection with ThrowException off, as the screens use it.
  net->setThrowException(false);
  // One argument where the method takes five makes the server refuse the call. With exceptions
  // off, the refusal comes back as an array value instead of being thrown.
  EXPECT_TRUE(net->call("GetDelivery", {"0001"}).kind() == VariantKind::Array);
}

// Every method the screens read with answers over TCP exactly what the same objects answer in
// process on the same database: the wire changes nothing of a packet.
TEST_F(LoopbackTest, EveryReadMethodAnswersOverTcpAsInProcess) {
  // Opens the file the server process is using, so both sides answer from the same rows. Sessions,
  // dispatcher and registered objects are built here as a second set; the transport is what
  // differs in the comparison.
  auto database = Database::open(db_);
  auto sessions = std::make_shared<rpc::SessionManager>(std::make_shared<OperatorAuthenticator>(database));
  auto dispatcher = std::make_shared<rpc::Dispatcher>(sessions);
  registerServers(*dispatcher, database);
  rpc::TNetConnection local(kDelivery);
  local.setTransportFactory(rpc::inProcessTransportFactory(dispatcher));
  local.connect();
  local.login("ADMIN", "admin123");
  auto remote = connect();

  const Variant day(*DateTime::parseIso(kDay));
  const std::vector<std::pair<const char*, std::vector<Variant>>> calls = {
      {"getParamComis", {"0001"}},
      {"GetCompaninha", {"TODASCIAS", "0001", day}},
      {"GetCompaninha", {"ABA", "0001", day}},
      {"GetVooTrecho", {"0001", "0001", day, "T"}},
      {"GetVooTrecho", {"0001", "0001", day, "1002"}},
      {"GetDelivery", {"0001", "0001", "1001", "T1", day}},
      {"GetServicoDel", {"0001", "1", "0001", "1001", "T1", day}},
      {"GetServPlano", {"0001", "0001", "1001", "T1", day}},
      {"getGOCanExpDelSAP", {"0001", "ADMIN"}},
      {"getIdSitDel", {"0001", "2"}},
      {"GetPesqObsDel", {"0001", "0001", "1"}},
      {"GetPesqObsDel2", {"0001", "2"}},
      {"GetPesqServico", {"0001", "1", "0001", ""}},
      {"GetTipoEmissaoDel", {"HANG"}},
      {"getGrOperFecha", {"ADMIN", "0001"}},
      {"GetDeliveryRel", {day, "0001", "1001", "T1"}},
      {"GetSeqNum", {"0001"}},
      {"CalculaPreco", {"0001", "0001", "1001", "T1", day, "0001", day, "0000101001", 10.0, "1", 0.0}},
  };
  for (const auto& [method, args] : calls) {
    SCOPED_TRACE(method);
    const Variant overTcp = remote->call(method, args);
    const Variant inProcess = local.call(method, args);
    // Two null answers would be equal and prove nothing, so an answer must be there before the two
    // are compared.
    EXPECT_NE(overTcp.kind(), VariantKind::Null);
    EXPECT_EQ(overTcp, inProcess);
  }
  // Item numbers are fresh on every call, whichever way they are asked for.
  const Variant first = remote->call("GetGerCodigo", {"0001", "0001", "1002", "T2", day});
  // This method cannot stand in the table above, where equal answers are demanded. Asking once
  // each way also shows that the two processes do not hand out the same number from separate
  // counts.
  const Variant second = local.call("GetGerCodigo", {"0001", "0001", "1002", "T2", day});
  EXPECT_NE(first.packetRef().value(0, "NRITEMPLANSP"), second.packetRef().value(0, "NRITEMPLANSP"));
}

TEST_F(LoopbackTest, MalformedRequestsGetAnErrorAndTheServerKeepsServing) {
  struct Case {
    const char* name;
    // Builds the request text given a valid session token; empty: the case sends raw bytes.
    std::function<std::string(const std::string&)> request;
    // A part of the expected error text, not the whole of it.
    const char* error;
  };
  const std::vector<Case> cases = {
      {"unknown object",
       [](const std::string& s) {
         // The request carries id 2 because the login on the same link has used id 1.
         return rpc::makeCallText(2, "Dlv25200.rdmNothing", "GetSeqNum", s, {"0001"});
       },
       "unknown server object"},
      {"unknown method",
       [](const std::string& s) { return rpc::makeCallText(2, kDelivery, "GetNothing", s, {"0001"}); },
       "unknown method"},
      {"wrong argument count",
       [](const std::string& s) {
         return rpc::makeCallText(2, kDelivery, "GetSeqNum", s, {"0001", "0002"});
       },
       "expects 1 argument, got 2"},
      {"wrong argument kind",
       [](const std::string& s) { return rpc::makeCallText(2, kDelivery, "GetSeqNum", s, {Variant(1.5)}); },
       "argument 1: expected text"},
      {"bad session",
       [](const std::string&) {
         return rpc::makeCallText(2, kDelivery, "GetSeqNum", std::string(64, 'a'), {"0001"});
       },
       "session expired or unknown"},
      {"missing session",
       [](const std::string&) {
         // Written by hand because makeCallText takes a session. The argument list is empty too,
         // yet the error must speak of the session, so that check has to come before the argument
         // count.
         return std::string(R"({"id":3,"object":"Dlv25200.rdmManuDelivery","method":"GetSeqNum","args":[]})");
       },
       "session"},
      {"not JSON", [](const std::string&) { return std::string("{not json"); }, "request"},
      {"empty frame", [](const std::string&) { return std::string(); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own link and login, so a link spoilt by one case cannot disturb the next.
    rpc::TcpTransport link("127.0.0.1", server_->port());
    link.open();
    const std::string session = rawLogin(link);
    const rpc::Answer answer = rpc::parseAnswer(link.roundTrip(c.request(session)));
    // Needed before the error is read below. A failure here ends the whole test, not just this
    // case.
    ASSERT_TRUE(answer.error.has_value());
    EXPECT_NE(answer.error->find(c.error), std::string::npos) << *answer.error;
    // The same link still serves a good call afterwards.
    const rpc::Answer after =
        rpc::parseAnswer(link.roundTrip(rpc::makeCallText(4, kDelivery, "GetSeqNum", session, {"0001"})));
    EXPECT_FALSE(after.error.has_value()) << after.error.value_or("");
  }
  expectStillServing();
}

TEST_F(LoopbackTest, BrokenFramesCloseOnlyTheirConnection) {
  {
    // A length over the limit: an error answer, then the connection closes.
    rpc::TcpTransport link("127.0.0.1", server_->port());
    link.open();
    // One byte over the limit is the smallest length to be refused. Only the header is sent, so
    // the server has to refuse on the announced length without waiting for a body.
    const auto header = rpc::encodeFrameLength(static_cast<std::uint32_t>(rpc::kMaxFrameBytes + 1));
    link.sendRaw(std::string(reinterpret_cast<const char*>(header.data()), header.size()));
    const rpc::Answer answer = rpc::parseAnswer(link.receiveFrame());
    ASSERT_TRUE(answer.error.has_value());
    EXPECT_THROW(link.receiveFrame(), rpc::ConnectionError);
  }
  expectStillServing();
  {
    // A frame cut short by the peer closing its side.
    rpc::TcpTransport link("127.0.0.1", server_->port());
    link.open();
    // Announces 100 bytes but sends 7, the characters of {"id":1.
    const auto header = rpc::encodeFrameLength(100);
    link.sendRaw(std::string(reinterpret_cast<const char*>(header.data()), header.size()) + "{\"id\":1");
    // Closes the sending direction only. The server sees the end of the stream in mid-frame, while
    // this side can still receive its error answer.
    link.shutdownSend();
    const rpc::Answer answer = rpc::parseAnswer(link.receiveFrame());
    ASSERT_TRUE(answer.error.has_value());
    EXPECT_NE(answer.error->find("truncated"), std::string::npos) << *answer.error;
  }
  expectStillServing();
}

TEST_F(LoopbackTest, LogHoldsNeitherPasswordsNorTokens) {
  rpc::TcpTransport link("127.0.0.1", server_->port());
  link.open();
  const std::string session = rawLogin(link);
  link.roundTrip(rpc::makeLoginText(5, "ANA", "wrong-pass-xyz"));
  // Here the password travels as a plain call argument rather than in a login, so call logging is
  // covered as well.
  link.roundTrip(rpc::makeCallText(6, "Gam.rdmAutoriza", "Autoriza", session,
                                   {"OP_DEVE_AUTENTICADA", "CARLA", "carla123"}));
  link.roundTrip(rpc::makeCallText(7, kDelivery, "getGrOperFecha", session, {"ANA", "0001"}));
  link.close();
  // The server is another process; the pause gives it time to write its last lines before the file
  // is read.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string log = server_->log();
  // An empty log would pass the search below without proving anything, so a known line must be
  // found first.
  EXPECT_NE(log.find("logged in"), std::string::npos) << "the log should be written: " << log;
  for (const std::string& secret :
       {std::string("admin123"), std::string("wrong-pass-xyz"), std::string("carla123"), session}) {
    EXPECT_EQ(log.find(secret), std::string::npos) << "the log holds a secret";
  }
}

// `dlv-server backup` on the file the suite's server serves while a client keeps writing to it
// (each GetGerCodigo commits the next item number); a second server started on the copy answers
// the screens' reads as the first one does.
TEST_F(LoopbackTest, BackupTakenWhileServingAndWritingIsServedAgain) {
  const std::string copy = db_ + ".backup";
  const Variant day(*DateTime::parseIso(kDay));
  const std::vector<Variant> plan = {"0001", "0001", "1002", "T2", day};
  std::string writerFailure;  // read once the writer has been joined
  std::atomic<int> writes{0};
  std::string output;
  {
    auto writing = connect();
    std::jthread writer([&](const std::stop_token& stop) {
      try {
        while (!stop.stop_requested()) {
          writing->call("GetGerCodigo", plan);
          ++writes;
        }
      } catch (const std::exception& e) {
        writerFailure = e.what();
      }
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (writes < 5 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ServerProcess backup;
    backup.start({"backup", "--db", db_, "--to", copy}, false);
    EXPECT_EQ(backup.waitExit(&output), 0) << backup.log();
  }
  EXPECT_EQ(writerFailure, "");
  EXPECT_GE(writes.load(), 5) << "the client's writes did not run";
  EXPECT_NE(output.find("backed up the SQLite database " + db_ + " to " + copy + " (schema version 1"),
            std::string::npos)
      << output;

  ServerProcess restored;
  restored.start({"--db", copy, "--port", "0"});
  ASSERT_NE(restored.port(), 0);
  auto net = std::make_unique<rpc::TNetConnection>(kDelivery);
  net->setHost("127.0.0.1");
  net->setPort(restored.port());
  net->connect();
  net->login("ADMIN", "admin123");
  for (const char* method : {"GetDelivery", "GetServPlano"}) {
    SCOPED_TRACE(method);
    const std::vector<Variant> leg = {"0001", "0001", "1001", "T1", day};
    const Variant fromCopy = net->call(method, leg);
    ASSERT_EQ(fromCopy.kind(), VariantKind::Packet);
    EXPECT_FALSE(fromCopy.packetRef().rows.empty());
    EXPECT_EQ(fromCopy, connect()->call(method, leg));
  }
  EXPECT_EQ(restored.stop(), 0);
  for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(copy + suffix);
}

// What the backup command refuses, with its exit status; no refusal leaves a file behind.
TEST_F(LoopbackTest, BackupCommandRefusals) {
  const fs::path folder = fs::path(::testing::TempDir()) / ("dlv_backup_cli_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const std::string existing = (folder / "existing.sqlite").string();
  { std::ofstream(existing) << "an older backup"; }
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit;
    const char* message;  // in the program's error output
  } cases[] = {
      {"existing file", {"backup", "--db", db_, "--to", existing}, 1, "already exists; --force replaces it"},
      {"PostgreSQL",
       {"backup", "--db", "postgresql://dlv@127.0.0.1:1/dlv", "--to", (folder / "pg.sqlite").string()},
       1,
       "pg_dump"},
      {"missing folder",
       {"backup", "--db", db_, "--to", (folder / "none" / "copy.sqlite").string()},
       1,
       "No such file or directory"},
      {"missing database",
       {"backup", "--db", (folder / "none.sqlite").string(), "--to", (folder / "copy.sqlite").string()},
       1,
       "none.sqlite': unable to open database file"},
      {"no file named", {"backup", "--db", db_}, 2, "--to is required"},
      {"unknown option",
       {"backup", "--db", db_, "--to", (folder / "copy.sqlite").string(), "--port", "1"},
       2,
       "unknown option '--port'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServerProcess program;
    program.start(c.args, false);
    EXPECT_EQ(program.waitExit(), c.exit);
    EXPECT_NE(program.log().find(c.message), std::string::npos) << program.log();
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
      names.push_back(entry.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"existing.sqlite"});
  }
  {
    std::ifstream in(existing);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "an older backup");
  }
  ServerProcess forced;
  forced.start({"backup", "--db", db_, "--to", existing, "--force"}, false);
  EXPECT_EQ(forced.waitExit(), 0) << forced.log();
  {
    auto copy = Database::open(existing);
    EXPECT_EQ(copy->run([](db::Connection& c) { return schemaVersion(c); }), kSchemaVersion);
  }
  fs::remove_all(folder);
}

TEST(DlvServerProgram, StopsCleanlyOnSignalAndRefusesBadOptions) {
  const std::string db =
      (fs::path(::testing::TempDir()) / ("dlv_program_" + std::to_string(::getpid()) + ".sqlite")).string();
  {
    ServerProcess server;
    server.start({"--db", db, "--init", "--port", "0", "--answer-spin", "0"});
    ASSERT_NE(server.port(), 0);
    EXPECT_EQ(server.stop(SIGINT), 0);
    rpc::TcpTransport link("127.0.0.1", server.port());
    EXPECT_THROW(link.open(), rpc::ConnectionError);
  }
  struct Case {
    std::vector<std::string> args;
    int exit;
    const char* output;
  } cases[] = {
      {{"--help"}, 0, "--db TARGET"},
      {{"--db", db, "--port", "70000"}, 2, ""},
      {{"--bogus"}, 2, ""},
      {{"--help"}, 0, "--answer-spin US"},
      {{"--help"}, 0, "dlv-server backup --db TARGET --to FILE [--force]"},
      {{"backup", "--help"}, 0, "--force           replaces an existing FILE"},
      {{"--db", db, "--answer-spin", "-5"}, 2, ""},
      {{}, 2, ""},
      {{"--db", db + ".none", "--port", "0"}, 1, ""},  // no schema and no --init
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("no arguments") : c.args.back());
    ServerProcess program;
    program.start(c.args, false);
    std::string output;
    EXPECT_EQ(program.waitExit(&output), c.exit);
    EXPECT_NE(output.find(c.output), std::string::npos) << output;
  }
  for (const char* suffix : {"", "-wal", "-shm", ".none", ".none-wal", ".none-shm"}) fs::remove(db + suffix);
}

}  // namespace
}  // namespace dlv::server
