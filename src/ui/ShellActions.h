// What the window's Help and "See who's on the System" buttons reach
// outside the program: the help page, the station monitor and the desktop
// that opens or starts them. Replaceable, so that a test starts nothing.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace olvek {

struct ShellActions {
  // The help page's path; empty when there is none.
  std::function<QString()> findHelp;
  std::function<bool(const QString& path)> openHelp;
  // The station monitor's path; empty when there is none.
  std::function<QString()> findMonitor;
  std::function<bool(const QString& program, const QStringList& arguments)> start;
  // The name the gateway has on the bus, which the monitor watches.
  QString busName = QStringLiteral("org.olvek.Gateway");
};

// The help page beside the program (the build tree) or under the install
// prefix's share/doc/olvek; empty when neither is a readable file.
QString FindHelpPage(const QString& programFolder);
// `name` beside the program, else on the PATH; empty when neither.
QString FindProgram(const QString& name, const QString& programFolder);

// The desktop's: the default viewer for the help, a detached process for
// the monitor, both looked up beside this program.
ShellActions DesktopShellActions();

}  // namespace olvek
