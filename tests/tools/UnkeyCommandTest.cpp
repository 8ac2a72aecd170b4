// olvek-tool unkey on a pseudo-terminal standing in for the iLink board's
// port, and with nothing to unkey.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "olvek-tool/UnkeyCommand.h"
#include "support/TempDir.h"

namespace olvek::tool {
namespace {

TEST(UnkeyCommandTest, SendsTheUnkeyedLevelToTheConfiguredPort) {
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

  // VOX keys nothing: there is nothing to do. A value that does not read is reported.
  std::ofstream(config) << "[TX_CTRL]\nTYPE=3\nTxTimeout=400 ; s\n";
  out.str("");
  EXPECT_EQ(UnkeyCommand({"--config", config}, out, err), 0);
  EXPECT_NE(out.str().find("nothing to do"), std::string::npos);
  EXPECT_NE(err.str().find("settings: TxTimeout=400 ; s is not a number; using 400\n"), std::string::npos)
      << err.str();
  // A port that is not there is an error.
  std::ofstream(config) << "[TX_CTRL]\nTYPE=2\nCOMPORT=9\nCOM9=/dev/olvek-no-such-port\n";
  EXPECT_EQ(UnkeyCommand({"--config", config}, out, err), 1);
}

}  // namespace
}  // namespace olvek::tool
