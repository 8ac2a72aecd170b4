// The operator's settings file through a real gateway process: started,
// joined to its room on a loopback server, and stopped as a service
// manager stops it, it leaves a hand-written file byte for byte as it was.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "support/ChildProcess.h"
#include "support/Eventually.h"
#include "support/FileText.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

TEST(SettingsFileProcessTest, AStartAndStopLeavesAHandWrittenFileByteForByte) {
  server::ServerOptions options;
  options.port = 0;
  server::VyraServer server(options);
  ASSERT_TRUE(test::Succeeded(server.Start()));
  test::TempDir temp("olvek-settings-process");
  const std::string config = temp.File("olvek.ini"), log = temp.File("olvek.log");
  // Comments, odd spacing, CR LF line ends, a value that does not read,
  // keys and a section the gateway does not know, and no line end at the end.
  const std::string text =
      "; the club's gateway, written by hand\r\n"
      "[OLVEK_CLIENT]\r\n"
      "HOST = 127.0.0.1\r\n"
      "PORT=\t" + std::to_string(server.Port()) + "\r\n"
      "CALL=QA1BC-L\r\n"
      "ROOM=TEST\r\n"
      "COMM=\"Gateway Berlin, 145.500\"\r\n"
      "RECO=yes\r\n"
      "Remark=mine\r\n"
      "\r\n"
      "[TX_CTRL] ; rig\r\n"
      "TxTimeout=400 ; s\r\n"
      "[Custom]\r\n"
      "Anything=goes";
  std::ofstream(config) << text;
  ::chmod(config.c_str(), 0600);
  struct stat before {};
  ASSERT_EQ(::stat(config.c_str(), &before), 0);

  test::ChildProcess gateway({OLVEK_BINARY, "--headless", "--config", config, "--log", log, "--tx-wav",
                              temp.File("tx.wav"), "--bus", "none", "TEST"},
                             {}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  auto inRoom = [&] {
    const auto stations = server.Stations("TEST");
    return std::find(stations.begin(), stations.end(), "QA1BC-L") != stations.end();
  };
  ASSERT_TRUE(test::Eventually(inRoom, 60000)) << test::FileText(log) << test::FileText(temp.File("out.txt"));
  gateway.Signal(SIGTERM);
  const auto status = gateway.Wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << test::FileText(log);
  EXPECT_NE(test::FileText(log).find("stopped"), std::string::npos) << test::FileText(log);

  EXPECT_EQ(test::FileText(config), text);
  struct stat after {};
  ASSERT_EQ(::stat(config.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);  // not even written again
  EXPECT_NE(test::FileText(log).find("settings: RECO=yes in [OLVEK_CLIENT] of " + config +
                           " is not a number (allowed: 0 or 1); using 0"),
            std::string::npos)
      << test::FileText(log);
  server.Stop();
}

}  // namespace
}  // namespace olvek
