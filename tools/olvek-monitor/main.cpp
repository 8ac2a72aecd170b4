// olvek-monitor: who is on the gateway's system, live, from its D-Bus
// interface. The gateway's "See who's on the System" starts it with the
// service name.
#include <QApplication>
#include <QCommandLineParser>

#include <cstdio>
#include <cstring>
#include <memory>

#include "core/BusNames.h"
#include "core/Version.h"
#include "olvek-monitor/MonitorWindow.h"

int main(int argc, char** argv) {
  // The help and the version need no display (the manual page is made from
  // them at build time).
  bool windowed = true;
  for (int i = 1; i < argc; ++i)
    for (const char* option : {"--help", "-h", "--help-all", "-?", "--version", "-v"})
      windowed = windowed && std::strcmp(argv[i], option) != 0;
  std::unique_ptr<QCoreApplication> app =
      windowed ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
  QCoreApplication::setApplicationName("olvek-monitor");
  QCoreApplication::setApplicationVersion(olvek::kVersionText);
  QCommandLineParser parser;
  parser.setApplicationDescription("Shows a gateway's room, talker and transmitter, live, from D-Bus.");
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption bus("bus", "The bus the gateway is on: session (the default) or system.", "BUS",
                               "session");
  parser.addOption(bus);
  parser.addPositionalArgument("SERVICE", "The gateway's bus name (default org.olvek.Gateway).", "[SERVICE]");
  parser.process(*app);
  const QString busName = parser.value(bus);
  if (busName != "session" && busName != "system") {
    std::fprintf(stderr, "olvek-monitor: --bus takes session or system\n");
    return 2;
  }
  const QStringList positional = parser.positionalArguments();
  const QString service = positional.isEmpty() ? QString::fromUtf8(olvek::kBusService) : positional[0];
  olvek::monitor::MonitorWindow window(
      busName == "system" ? QDBusConnection::systemBus() : QDBusConnection::sessionBus(), service);
  window.show();
  return QApplication::exec();
}
