// The Help and "See who's on the System" buttons, with the desktop replaced:
// what they open or start, the messages when they cannot, and the focus.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <fstream>

#include "support/TempDir.h"
#include "ui/ConnectionGroups.h"
#include "ui/ModalDriver.h"
#include "ui/RecordingCommands.h"

namespace olvek {
namespace {

// The desktop is replaced by lambdas that capture the fixture, so they answer from helpPage,
// monitor and startWorks as those fields stand at each click, and they record every page opened
// and every program started.
class ShellButtonsTest : public ::testing::Test {
 protected:
  ShellButtonsTest() {
    shell.findHelp = [this] { return helpPage; };
    shell.openHelp = [this](const QString& path) {
      opened.push_back(path);
      return true;
    };
    shell.findMonitor = [this] { return monitor; };
    shell.start = [this](const QString& program, const QStringList& arguments) {
      started.push_back(program + " " + arguments.join(' '));
      return startWorks;
    };
  }
  // Each group gets the recording commands and a focus callback that only counts, so `focused`
  // tells how many clicks handed the focus back.
  std::unique_ptr<ConnectionGroup> Group() {
    return std::make_unique<ConnectionGroup>(PanelContext{commands, {}, [this] { ++focused; }}, shell);
  }
  // Only the link aspect is shown to the group, which is all the monitor button consults here.
  static void SetOnline(ConnectionGroup& group, bool online) {
    GatewayStatus status;
    status.link = online ? LinkState::Online : LinkState::Offline;
    group.Show(status, kAspectLink);
  }

  RecordingCommands commands;
  ShellActions shell;
  // What the fake lookup finds; an empty path stands for a help page that cannot be found.
  QString helpPage = "/usr/share/doc/olvek/olvek.html";
  QString monitor = "/usr/bin/olvek-monitor";
  // What the fake start answers; false is a program that is found but will not start.
  bool startWorks = true;
  QStringList opened, started;
  int focused = 0;
};

TEST_F(ShellButtonsTest, HelpOpensThePageOrSaysItIsMissing) {
  auto group = Group();
  group->HelpButton()->click();
  EXPECT_EQ(opened, QStringList{helpPage});
  EXPECT_EQ(focused, 1);

  // With no page found, the click shows the message and opens nothing, so `opened` stays at one
  // entry, and the focus still comes back.
  helpPage.clear();
  QString text;
  test::CatchMessage(text);
  group->HelpButton()->click();
  EXPECT_EQ(text, "Help File Error Reinstall Program Help File not Found");
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(focused, 2);
}

TEST_F(ShellButtonsTest, TheMonitorStartsOnlyOnlineWithTheBusName) {
  auto group = Group();
  QString text;
  test::CatchMessage(text);
  group->MonitorButton()->click();
  EXPECT_EQ(text, "Connect to Run monitor");
  EXPECT_TRUE(started.isEmpty());
  EXPECT_EQ(focused, 1);

  // Once online the monitor starts with the bus name as its only argument; the fake start joins
  // program and arguments with a space, hence the single expected string.
  SetOnline(*group, true);
  group->MonitorButton()->click();
  EXPECT_EQ(started, QStringList{"/usr/bin/olvek-monitor org.olvek.Gateway"});
  EXPECT_EQ(focused, 2);
}

TEST_F(ShellButtonsTest, AMissingMonitorOrOneThatWillNotStartIsNotFound) {
  auto group = Group();
  // Both ways end in the same message: the missing monitor is tried offline, so its message comes
  // before any online check, and the one that will not start is tried online.
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "missing" : "will not start");
    monitor = missing ? QString() : QString("/usr/bin/olvek-monitor");
    startWorks = false;
    SetOnline(*group, !missing);  // missing says so even offline
    QString text;
    test::CatchMessage(text);
    group->MonitorButton()->click();
    EXPECT_EQ(text, "Unable to Find Monitor.exe");
  }
}

// FindProgram looks only in the given folder: first the file is absent, then present but without
// an execute bit, then executable.
TEST(ShellLookupTest, TheHelpPageAndTheMonitorAreFoundBesideTheProgram) {
  test::TempDir temp("olvek-shell");
  const QString folder = QString::fromStdString(temp.Path().string());
  EXPECT_EQ(FindProgram("olvek-monitor-absent", folder), QString());
  std::ofstream(temp.File("olvek.html")) << "<html></html>";
  EXPECT_EQ(FindHelpPage(folder), QDir(folder).filePath("olvek.html"));
  // A file that is not executable is no program.
  std::ofstream(temp.File("olvek-monitor-absent")) << "#!/bin/sh\n";
  EXPECT_EQ(FindProgram("olvek-monitor-absent", folder), QString());
  // The owner's execute bit alone is enough for the file to count as a program.
  QFile::setPermissions(QDir(folder).filePath("olvek-monitor-absent"), QFile::ReadOwner | QFile::ExeOwner);
  EXPECT_EQ(FindProgram("olvek-monitor-absent", folder), QDir(folder).filePath("olvek-monitor-absent"));
}

}  // namespace
}  // namespace olvek
