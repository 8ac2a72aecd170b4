// olvek-tool unkey on a pseudo-terminal standing in for the iLink board's
// port, with nothing to unkey, and as its own process on keying lines that
// must stay unkeyed after it has ended.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

#include "olvek-tool/UnkeyCommand.h"
#include "support/ModemPty.h"
#include "support/Rigctld.h"
#include "support/TempDir.h"

extern char** environ;

namespace olvek::tool {
namespace {

TEST(UnkeyCommandTest, SendsTheUnkeyedLevelToTheConfiguredPort) {
  int argc = 1;
  char name[] = "tool_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);  // as olvek-tool's main gives the command
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ::grantpt(master);
  ::unlockpt(master);
  termios raw {};
  ::tcgetattr(master, &raw);
  ::cfmakeraw(&raw);
  ::tcsetattr(master, TCSANOW, &raw);
  test::TempDir temp{"olvek-unkey"};
  const std::string config = (temp.Path() / "olvek.ini").string();
  std::ofstream(config) << "[TX_CTRL]\nTYPE=1\nILINK=3\nCOM3=" << ::ptsname(master) << "\n";

  std::ostringstream out, err;
  EXPECT_EQ(UnkeyCommand({"--config", config}, out, err), 0) << err.str();
  std::string written;
  pollfd pfd{master, POLLIN, 0};
  while (::poll(&pfd, 1, 300) > 0) {
    char b[16];
    const ssize_t n = ::read(master, b, sizeof b);
    if (n <= 0) break;
    written.append(b, static_cast<size_t>(n));
  }
  ::close(master);
  EXPECT_FALSE(written.empty());
  EXPECT_EQ(written.find('T'), std::string::npos);
  EXPECT_EQ(written.back(), 'R');

  // VOX keys nothing: there is nothing to do. A value it reads that does
  // not read as a number is reported.
  std::ofstream(config) << "[TX_CTRL]\nTYPE=3 ; vox\n";
  out.str("");
  EXPECT_EQ(UnkeyCommand({"--config", config}, out, err), 0);
  EXPECT_NE(out.str().find("nothing to do"), std::string::npos);
  EXPECT_NE(err.str().find("olvek-tool unkey: settings: TYPE=3 ; vox is not a number; using 3\n"), std::string::npos)
      << err.str();
  // A keying method it does not know is an error, which lists those it knows.
  std::ofstream(config) << "[TX_CTRL]\nTYPE=9\n";
  err.str("");
  EXPECT_EQ(UnkeyCommand({"--config", config}, out, err), 1);
  EXPECT_NE(err.str().find("TYPE=9 is not a keying method; TYPE is one of 0 (continuous tone)"), std::string::npos)
      << err.str();
  // A port that is not there is an error.
  std::ofstream(config) << "[TX_CTRL]\nTYPE=2\nCOMPORT=9\nCOM9=/dev/olvek-no-such-port\n";
  EXPECT_EQ(UnkeyCommand({"--config", config}, out, err), 1);
  // So is a keying line that cannot be set: a bare pty has no modem lines.
  const int bare = ::posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(bare, 0);
  ::grantpt(bare);
  ::unlockpt(bare);
  std::ofstream(config) << "[TX_CTRL]\nTYPE=2\nCOMPORT=1\nCOM1=" << ::ptsname(bare) << "\n";
  err.str("");
  EXPECT_EQ(UnkeyCommand({"--config", config}, out, err), 1);
  EXPECT_NE(err.str().find("could not be unkeyed"), std::string::npos) << err.str();
  ::close(bare);
}

// The service runs "unkey --config" after every stop. A file that is not
// there, or is no file, leaves the keying method unknown: an error, never
// "nothing to do". The file a fresh install makes (VOX) reads cleanly.
TEST(UnkeyCommandTest, ASettingsFileThatIsMissingOrDoesNotReadIsAnError) {
  int argc = 1;
  char name[] = "tool_tests";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  test::TempDir temp{"olvek-unkey-missing"};
  for (const std::string& path : {temp.File("olvek.ini"), temp.Path().string()}) {
    std::ostringstream out, err;
    EXPECT_EQ(UnkeyCommand({"--config", path}, out, err), 1) << path;
    EXPECT_NE(err.str().find("olvek-tool unkey: cannot read the settings file " + path + ": "), std::string::npos)
        << err.str();
    EXPECT_NE(err.str().find("nothing was unkeyed"), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out, err;
  EXPECT_EQ(UnkeyCommand({"--config", OLVEK_PACKAGED_SETTINGS}, out, err), 0) << err.str();
  EXPECT_EQ(out.str(), "no keying port is configured (method 3): nothing to do\n");
  EXPECT_EQ(err.str(), "");
}

// Runs olvek-tool with `args` and `extra` added to the environment; its exit
// status, its output in `output`.
int RunTool(const std::vector<std::string>& args, const std::vector<std::string>& extra, const std::string& output) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const auto& x : extra) replaced |= entry.compare(0, x.find('=') + 1, x, 0, x.find('=') + 1) == 0;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  std::vector<std::string> argv{OLVEK_TOOL};
  argv.insert(argv.end(), args.begin(), args.end());
  auto pointers = [](std::vector<std::string>& strings) {
    std::vector<char*> p;
    for (auto& s : strings) p.push_back(s.data());
    p.push_back(nullptr);
    return p;
  };
  auto argp = pointers(argv);
  auto envp = pointers(env);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Inverted keying on RTS: the unkeyed level is asserted, and the port's last
// close, with HUPCL set, would drop it and key the radio.
TEST(UnkeyCommandTest, LeavesTheKeyingLinesUnkeyedAfterItEnds) {
  test::TempDir temp{"olvek-unkey-lines"};
  test::ModemPty pty(temp.Path());
  ASSERT_TRUE(pty.HangUpOnClose());
  const std::string config = temp.File("olvek.ini");
  std::ofstream(config) << "[TX_CTRL]\nTYPE=2\nLINE=0\nREV=1\nCOMPORT=1\nCOM1=" << pty.SlavePath() << "\n";
  const std::string output = temp.File("output.txt");
  EXPECT_EQ(RunTool({"unkey", "--config", config}, pty.ChildEnvironment(), output), 0);
  std::ifstream in(output);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_TRUE(pty.Rts()) << said;
  EXPECT_TRUE(pty.Dtr()) << said;
  EXPECT_FALSE(pty.HangUpOnClose()) << said;
}

// Over CAT the tool unkeys a rig that another program left keyed, in a
// user's locale: Hamlib needs the numeric locale "C", which the tool sets.
TEST(UnkeyCommandTest, UnkeysARigOverCat) {
  if (!test::HaveRigctld()) GTEST_SKIP() << "rigctld is not installed";
  test::Rigctld rigctld;
  ASSERT_TRUE(rigctld.PttBecomes(0)) << "rigctld did not start";
  ASSERT_TRUE(rigctld.SetPtt(1));
  test::TempDir temp{"olvek-unkey-cat"};
  const std::string config = temp.File("olvek.ini");
  std::ofstream(config) << "[TX_CTRL]\nTYPE=7\nCATMODEL=2\nCATDEVICE=127.0.0.1:" << rigctld.Port() << "\n";
  const std::string output = temp.File("output.txt");
  const int status = RunTool({"unkey", "--config", config}, {"LC_ALL=C.UTF-8"}, output);
  std::ifstream in(output);
  const std::string said((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(status, 0) << said;
  EXPECT_EQ(rigctld.Ptt(), 0) << said;
}

}  // namespace
}  // namespace olvek::tool
