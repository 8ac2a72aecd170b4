// The gateway program as a station runs it: a child process on the
// simulated radio, its keying and squelch on a pseudo-terminal with modem
// lines, a Vyra server on loopback, and signals from outside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/SquelchKeyedGateway.h"
#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/StatusAssert.h"
#include "support/ModemPty.h"
#include "support/PrivateBus.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

using test::ChildProcess;
using test::Eventually;

constexpr const char* kCall = "QA1BC-L";

std::string Read(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Whatever the program wrote to the pty (the keying port) so far.
std::string Drain(int master) {
  std::string out;
  char buffer[64];
  for (;;) {
    int waiting = 0;
    if (::ioctl(master, FIONREAD, &waiting) != 0 || waiting <= 0) break;
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

class GatewayProcessTest : public ::testing::Test {
 protected:
  void WriteConfig(const std::string& text) { std::ofstream(config) << text; }
  // A server on loopback, and settings that point the gateway at it, in room TEST.
  std::unique_ptr<server::VyraServer> ServerInSettings() {
    server::ServerOptions options;
    options.port = 0;
    auto server = std::make_unique<server::VyraServer>(options);
    if (!test::Succeeded(server->Start())) return nullptr;
    WriteConfig("[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=" + std::to_string(server->Port()) +
                "\nCALL=QA1BC-L\nROOM=TEST\n");
    return server;
  }
  std::vector<std::string> Args(const std::vector<std::string>& more = {}) {
    // No bus unless a test brings one: the desktop's bus is not the tests'.
    std::vector<std::string> args = {OLVEK_BINARY, "--headless", "--config", config, "--log", log,
                                     "--tx-wav", temp.File("tx.wav"), "--bus", "none"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
  }
  // SIGTERM: the gateway ends as it should, with status 0.
  static void EndsCleanly(ChildProcess& gateway) {
    gateway.Signal(SIGTERM);
    const auto status = gateway.Wait(30000);
    ASSERT_TRUE(status.has_value());
    EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
    EXPECT_EQ(WEXITSTATUS(*status), 0);
  }
  static bool InRoom(const server::VyraServer& server, const std::string& room) {
    const auto stations = server.Stations(room);
    return std::find(stations.begin(), stations.end(), kCall) != stations.end();
  }
  bool LogSays(const std::string& text, int deadlineMs = 30000) {
    return Eventually([&] { return Read(log).find(text) != std::string::npos; }, deadlineMs);
  }

  test::TempDir temp{"olvek-process"};
  const std::string config = temp.File("olvek.ini");
  const std::string log = temp.File("olvek.log");
  test::ModemPty pty{temp.Path()};
};

TEST_F(GatewayProcessTest, SighupEndsTheGatewayAsCleanlyAsSigterm) {
  WriteConfig("[OLVEK_CLIENT]\nCALL=QA1BC-L\n[TX_CTRL]\nTYPE=1\nILINK=1\nCOM1=" + pty.SlavePath() + "\n");
  ChildProcess gateway(Args({"--no-connect"}), {}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(LogSays("rig keying port " + pty.SlavePath() + " open")) << Read(log);
  ASSERT_TRUE(Eventually([&] { return Drain(pty.Master()).find('R') != std::string::npos; }));
  gateway.Signal(SIGHUP);
  const auto status = gateway.Wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_NE(Read(log).find("stopped"), std::string::npos) << Read(log);
  EXPECT_EQ(Drain(pty.Master()).back(), 'R');  // left unkeyed
}

TEST_F(GatewayProcessTest, AClosedStandardOutputIsNoDeath) {
  WriteConfig("[OLVEK_CLIENT]\nCALL=QA1BC-L\n");
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  ::close(pipeFds[0]);  // nobody reads what it prints
  ChildProcess gateway(Args({"--no-connect"}), {}, "", pipeFds[1]);
  ::close(pipeFds[1]);
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(LogSays("starting")) << Read(log);
  // Its print failed, it said so in the file, and it runs on.
  ASSERT_TRUE(LogSays("cannot write to standard output")) << Read(log);
  ASSERT_TRUE(gateway.Running());
  gateway.Signal(SIGTERM);
  const auto status = gateway.Wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_NE(Read(log).find("stopped"), std::string::npos);
}

// A squelch-keyed gateway (RTS keying, inverted; CTS squelch) against a
// Vyra server that asks it for no courtesy signal: after a local
// transmission the transmitter is released soon, and the session stays and
// carries the next.
TEST_F(GatewayProcessTest, ASquelchKeyedGatewayReleasesAfterEachLocalTransmissionAndKeepsItsSession) {
  server::ServerOptions options;
  options.port = 0;
  server::VyraServer server(options);
  ASSERT_TRUE(test::Succeeded(server.Start()));
  ASSERT_TRUE(test::WriteReceiverTone(temp.File("rx.wav")));
  pty.SetInput(TIOCM_CTS, true);  // no carrier
  WriteConfig(test::SquelchKeyedSettings(server.Port(), pty.SlavePath()));
  ChildProcess gateway(Args({"--rx-wav", temp.File("rx.wav"), "--rx-loop", "TEST"}), pty.ChildEnvironment(),
                       temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  auto inRoom = [&] { return InRoom(server, "TEST"); };
  ASSERT_TRUE(Eventually(inRoom, 60000)) << Read(log);
  ASSERT_TRUE(pty.Rts()) << "unkeyed: the inverted line is asserted";
  // Past the squelch settling time that a new session starts with, and the
  // second in which push-to-talk becomes available.
  ::usleep(1200 * 1000);

  pty.SetInput(TIOCM_CTS, false);  // a radio user keys up
  ASSERT_TRUE(Eventually([&] { return server.Talker("TEST") == kCall; }, 30000)) << Read(log);
  pty.SetInput(TIOCM_CTS, true);  // and lets go
  const auto released = std::chrono::steady_clock::now();
  // The gateway keys for the room's answer, which never comes ...
  ASSERT_TRUE(Eventually([&] { return !pty.Rts(); }, 30000)) << Read(log);
  // ... and releases the transmitter without waiting for the filler limit.
  ASSERT_TRUE(Eventually([&] { return pty.Rts(); }, 30000)) << Read(log);
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - released).count();
  std::printf("released %lld ms after the squelch line closed\n", static_cast<long long>(ms));
  EXPECT_LT(ms, 8000) << "held on dead carrier";
  EXPECT_TRUE(inRoom());
  // The session goes on carrying the radio to the room.
  ASSERT_TRUE(Eventually([&] { return server.Talker("TEST").empty(); }, 30000));
  pty.SetInput(TIOCM_CTS, false);
  ASSERT_TRUE(Eventually([&] { return server.Talker("TEST") == kCall; }, 30000)) << Read(log);
  pty.SetInput(TIOCM_CTS, true);
  const std::string text = Read(log);
  EXPECT_EQ(text.find("connection lost"), std::string::npos) << text;
  EXPECT_EQ(text.find("disconnected"), std::string::npos) << text;
  EXPECT_NE(text.find("nothing to play after the transmission: back to receiving"), std::string::npos) << text;

  EndsCleanly(gateway);
  EXPECT_TRUE(pty.Rts()) << "left unkeyed";
  server.Stop();
}

// The window on Qt's offscreen platform: the same gateway, ended by SIGTERM
// as cleanly as headless, with the window's place saved beside the settings.
TEST_F(GatewayProcessTest, TheWindowedGatewayEndsAsCleanlyAsTheHeadlessOne) {
  auto served = ServerInSettings();
  ASSERT_TRUE(served);
  server::VyraServer& server = *served;
  std::vector<std::string> args = Args({"TEST"});
  args.erase(std::find(args.begin(), args.end(), "--headless"));
  ChildProcess gateway(args, {"QT_QPA_PLATFORM=offscreen"}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  auto inRoom = [&] { return InRoom(server, "TEST"); };
  ASSERT_TRUE(Eventually(inRoom, 60000)) << Read(log) << Read(temp.File("out.txt"));
  gateway.Signal(SIGTERM);
  const auto status = gateway.Wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  EXPECT_NE(Read(log).find("stopped"), std::string::npos) << Read(log);
  EXPECT_TRUE(Eventually([&] { return !inRoom(); }));
  const std::string saved = Read(config);
  EXPECT_NE(saved.find("[WINDOW]"), std::string::npos) << saved;
  EXPECT_NE(saved.find("Width="), std::string::npos) << saved;
  server.Stop();
}

// Another program leaves a hand-off file beside the settings and sends
// SIGUSR1: the gateway takes the file and moves to the room it names.
TEST_F(GatewayProcessTest, SigusrOneTakesTheHandOffFileAndMovesToItsRoom) {
  auto served = ServerInSettings();
  ASSERT_TRUE(served);
  server::VyraServer& server = *served;
  ChildProcess gateway(Args({"TEST"}), {}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  auto inRoom = [&](const std::string& room) { return InRoom(server, room); };
  ASSERT_TRUE(Eventually([&] { return inRoom("TEST"); }, 60000)) << Read(log);

  const std::string handOff = temp.File("olvek.txt");
  std::ofstream(handOff) << " 127.0.0.1 \n  OTHER \n" << server.Port() << "\n";
  gateway.Signal(SIGUSR1);
  ASSERT_TRUE(Eventually([&] { return inRoom("OTHER"); }, 30000)) << Read(log);
  EXPECT_FALSE(inRoom("TEST"));
  EXPECT_FALSE(std::filesystem::exists(handOff));
  EXPECT_TRUE(gateway.Running());

  // A file of two lines is taken and changes nothing.
  std::ofstream(handOff) << "127.0.0.1\nTEST\n";
  gateway.Signal(SIGUSR1);
  ASSERT_TRUE(LogSays("holds 2 of its three lines")) << Read(log);
  EXPECT_FALSE(std::filesystem::exists(handOff));
  EXPECT_TRUE(inRoom("OTHER"));

  EndsCleanly(gateway);
  server.Stop();
}

// A service starts with no room on its command line: it joins the room of
// its settings by itself, and with RECO=1 comes back after its server does.
TEST_F(GatewayProcessTest, AHeadlessGatewayJoinsTheRoomOfItsSettingsAndReturnsAfterAServerRestart) {
  server::ServerOptions options;
  options.port = 0;
  auto server = std::make_unique<server::VyraServer>(options);
  ASSERT_TRUE(test::Succeeded(server->Start()));
  options.port = server->Port();
  WriteConfig("[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=" + std::to_string(options.port) +
              "\nCALL=QA1BC-L\nROOM=TEST\nRECO=1\n");
  ChildProcess gateway(Args(), {}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  auto inRoom = [&] { return InRoom(*server, "TEST"); };
  ASSERT_TRUE(Eventually(inRoom, 60000)) << Read(log);

  server->Stop();
  server = std::make_unique<server::VyraServer>(options);
  ASSERT_TRUE(test::Succeeded(server->Start()));
  ASSERT_TRUE(Eventually(inRoom, 60000)) << Read(log);
  const std::string text = Read(log);
  EXPECT_NE(text.find("connection lost; reconnecting"), std::string::npos) << text;
  EXPECT_EQ(text.find("question:"), std::string::npos) << text;
  EndsCleanly(gateway);
}

// A fresh install with no callsign yet: the log says what to put where.
TEST_F(GatewayProcessTest, WithoutACallsignItSaysWhichKeyOfWhichFileToFix) {
  WriteConfig("[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=10024\nROOM=TEST\n");
  ChildProcess gateway(Args(), {}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(LogSays("not connecting: CALL is empty in " + config + " (a callsign with -L or -U, e.g. QA1BC-L)"))
      << Read(log);
  EndsCleanly(gateway);
  const std::string text = Read(log);
  EXPECT_EQ(text.find("error:"), std::string::npos) << text;  // no message box for nobody
}

// While the room keys the transmitter, what stands where the hand-off file
// belongs and is no regular file is neither waited for, nor followed, nor
// deleted, and a file with a bad port changes nothing: the gateway stays
// in its room and its transmitter follows the room throughout.
TEST_F(GatewayProcessTest, AHandOffThatIsNoRegularFileOrHasABadPortChangesNothingWhileKeyed) {
  server::ServerOptions options;
  options.port = 0;
  server::VyraServer server(options);
  ASSERT_TRUE(test::Succeeded(server.Start()));
  WriteConfig("[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=" + std::to_string(server.Port()) +
              "\nCALL=QA1BC-L\nROOM=TEST\nCOUR=0\n[TX_CTRL]\nTYPE=2\nCOMPORT=1\nCOM1=" + pty.SlavePath() +
              "\nLINE=0\nREV=1\n");
  ChildProcess gateway(Args(), pty.ChildEnvironment(), temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  auto inRoom = [&] { return InRoom(server, "TEST"); };
  ASSERT_TRUE(Eventually(inRoom, 60000)) << Read(log);
  ASSERT_TRUE(pty.Rts()) << "unkeyed: the inverted line is asserted";

  test::TestStation station(server.Port(), "QB2CD-L", "TEST");
  const std::string handOff = temp.File("olvek.txt");
  const std::string other = temp.File("other.txt");
  std::ofstream(other) << "127.0.0.1\nSECRET\n" << server.Port() << "\n";
  const struct {
    const char* name;
    std::function<void()> make;
    const char* said;
  } cases[] = {
      {"Fifo", [&] { ASSERT_EQ(::mkfifo(handOff.c_str(), 0600), 0); }, " is not a regular file; left as it is"},
      {"SymbolicLink", [&] { ASSERT_EQ(::symlink(other.c_str(), handOff.c_str()), 0); },
       " is a symbolic link; left as it is"},
      {"Directory", [&] { ASSERT_EQ(::mkdir(handOff.c_str(), 0700), 0); }, " is not a regular file; left as it is"},
      {"BadPort", [&] { std::ofstream(handOff) << "127.0.0.1\nNET\nten\n"; }, "change refused: PORT is \"0\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t logged = Read(log).size();
    // The room talks: the transmitter is keyed (the line drops) ...
    std::thread talk([&] { (void)station.Talk(25); });
    const bool keyed = Eventually([&] { return !pty.Rts(); }, 30000);
    c.make();
    gateway.Signal(SIGUSR1);
    const bool said = Eventually([&] { return Read(log).find(c.said, logged) != std::string::npos; }, 30000);
    talk.join();
    ASSERT_TRUE(keyed) << Read(log);
    ASSERT_TRUE(said) << Read(log);
    // ... and released once the room is quiet: the gateway never stopped.
    ASSERT_TRUE(Eventually([&] { return pty.Rts(); }, 30000)) << Read(log);
    EXPECT_TRUE(inRoom());
    if (std::string(c.name) != "BadPort") {
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(handOff))) << "deleted";
    }
    std::error_code gone;
    std::filesystem::remove(handOff, gone);
  }
  EXPECT_TRUE(std::filesystem::exists(other));
  EXPECT_EQ(server.Stations("SECRET").size(), 0u);
  EXPECT_EQ(Read(log).find("SECRET"), std::string::npos);  // nothing of the linked file was read
  EndsCleanly(gateway);
  EXPECT_TRUE(pty.Rts()) << "left unkeyed";
  server.Stop();
}

TEST_F(GatewayProcessTest, WithoutADisplayItSuggestsHeadlessInOneLine) {
  WriteConfig("[OLVEK_CLIENT]\nCALL=QA1BC-L\n");
  std::vector<std::string> args = Args();
  args.erase(std::find(args.begin(), args.end(), "--headless"));
  ChildProcess gateway(args, {"DISPLAY=", "WAYLAND_DISPLAY=", "QT_QPA_PLATFORM="}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  const auto status = gateway.Wait(30000);
  ASSERT_TRUE(status.has_value());
  ASSERT_TRUE(WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 2);
  const std::string said = Read(temp.File("out.txt"));
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("--headless"), std::string::npos) << said;
}

// olvek-tool ctl drives a headless gateway over a bus of the test's own.
TEST_F(GatewayProcessTest, CtlDrivesAHeadlessGatewayOverTheBus) {
  test::PrivateBus bus;
  ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
  server::ServerOptions options;
  options.port = 0;
  server::VyraServer server(options);
  ASSERT_TRUE(test::Succeeded(server.Start()));
  const std::string port = std::to_string(server.Port());
  WriteConfig("[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=" + port + "\nCALL=QA1BC-L\nROOM=TEST\n");
  auto ctl = [&](std::vector<std::string> words, std::string* said = nullptr) {
    words.insert(words.begin(), {OLVEK_TOOL_BINARY, "ctl"});
    const std::string out = temp.File("ctl.txt");
    std::remove(out.c_str());
    ChildProcess tool(words, {bus.Environment()}, out);
    const auto status = tool.Wait(30000);
    if (said) *said = Read(out);
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  };
  std::string said;
  EXPECT_EQ(ctl({"status"}, &said), 1);  // nobody there yet
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_NE(said.find("no gateway"), std::string::npos) << said;

  ChildProcess gateway(Args({"--bus", "session", "--no-connect"}), {bus.Environment()}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  ASSERT_TRUE(LogSays("automation on the session bus")) << Read(log);
  ASSERT_EQ(ctl({"status"}, &said), 0);
  EXPECT_NE(said.find("state: offline"), std::string::npos) << said;

  ASSERT_EQ(ctl({"connect"}), 0);
  auto inRoom = [&](const std::string& room) { return InRoom(server, room); };
  ASSERT_TRUE(Eventually([&] { return inRoom("TEST"); }, 30000)) << Read(log);
  ASSERT_EQ(ctl({"change", "127.0.0.1", "NET", port}), 0);
  ASSERT_TRUE(Eventually([&] { return inRoom("NET"); }, 30000)) << Read(log);
  ASSERT_TRUE(Eventually([&] {
    return ctl({"status"}, &said) == 0 && said.find("room: NET") != std::string::npos;
  }));
  EXPECT_NE(said.find("state: online"), std::string::npos) << said;
  EXPECT_NE(said.find("server: 127.0.0.1:" + port), std::string::npos) << said;
  EXPECT_NE(said.find("station: QA1BC-L"), std::string::npos) << said;
  EXPECT_EQ(ctl({"change", "127.0.0.1", "NET", "0"}), 2);  // not a port

  // A second gateway on the same bus runs on without the name.
  ChildProcess second({OLVEK_BINARY, "--headless", "--config", config, "--log", temp.File("second.log"),
                       "--tx-wav", temp.File("tx2.wav"), "--no-connect"},
                      {bus.Environment()}, temp.File("out2.txt"));
  ASSERT_TRUE(Eventually([&] { return Read(temp.File("second.log")).find("automation off") != std::string::npos; }))
      << Read(temp.File("second.log"));
  EXPECT_TRUE(second.Running());
  second.Signal(SIGTERM);
  (void)second.Wait(30000);

  ASSERT_EQ(ctl({"disconnect"}), 0);
  EXPECT_TRUE(Eventually([&] { return !inRoom("NET"); }));
  gateway.Signal(SIGTERM);
  const auto status = gateway.Wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  server.Stop();
}

}  // namespace
}  // namespace olvek
