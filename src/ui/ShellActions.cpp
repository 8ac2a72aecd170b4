/*
 * Looks up the help page and the station monitor on disk, and builds the desktop ShellActions that
 * open the help and start the monitor as a detached process. Each lookup tries files beside the
 * running program first, then the install prefix or the PATH.
 */
#include "ui/ShellActions.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace olvek {
namespace {

bool ReadableFile(const QString& path) {
  const QFileInfo info(path);
  // A folder or an unreadable file does not count.
  return info.isFile() && info.isReadable();
}

}  // namespace

QString FindHelpPage(const QString& programFolder) {
  const QDir folder(programFolder);
  // The candidates are tried in order, and the first readable one wins. The relative one resolves
  // against the program folder, and the result is made absolute.
  for (const QString& candidate :
       {folder.filePath("olvek.html"), folder.filePath("../share/doc/olvek/olvek.html"),
        QDir(QStringLiteral(OLVEK_INSTALL_PREFIX)).filePath("share/doc/olvek/olvek.html")})
    if (ReadableFile(candidate)) return QFileInfo(candidate).absoluteFilePath();
  return {};
}

QString FindProgram(const QString& name, const QString& programFolder) {
  const QFileInfo beside(QDir(programFolder).filePath(name));
  // Beside the program, the file must be an executable file. Otherwise findExecutable searches the
  // PATH and returns empty when it finds nothing.
  if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
  return QStandardPaths::findExecutable(name);
}

ShellActions DesktopShellActions() {
  ShellActions actions;
  actions.findHelp = [] { return FindHelpPage(QCoreApplication::applicationDirPath()); };
  actions.openHelp = [](const QString& path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); };
  actions.findMonitor = [] {
    const QString folder = QCoreApplication::applicationDirPath();
    // In the build tree the monitor is built among the tools.
    const QFileInfo built(QDir(folder).filePath("../../tools/olvek-monitor"));
    // The build-tree copy is taken only when no file with the monitor's name sits beside the
    // program itself.
    if (!QFileInfo(QDir(folder).filePath("olvek-monitor")).isFile() && built.isFile() && built.isExecutable())
      return built.absoluteFilePath();
    return FindProgram("olvek-monitor", folder);
  };
  actions.start = [](const QString& program, const QStringList& arguments) {
    // The result is whether the process started. The monitor is not tied to this program's
    // lifetime.
    return QProcess::startDetached(program, arguments);
  };
  return actions;
}

}  // namespace olvek
