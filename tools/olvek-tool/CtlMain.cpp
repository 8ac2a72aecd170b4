// olvek-tool-ctl: the commands of olvek-tool that drive a running gateway
// over D-Bus (ctl) or its rig (unkey). olvek-tool runs it in its own place
// with its own arguments, so that only these commands load Qt's bus and
// serial port and Hamlib.
#include <QCoreApplication>

#include <clocale>
#include <iostream>
#include <string>
#include <vector>

#include "olvek-tool/CtlCommand.h"
#include "olvek-tool/UnkeyCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const std::string command = args.empty() ? std::string() : args[0];
  if (!args.empty()) args.erase(args.begin());
  if (command == "ctl") {
    int qtArgc = 1;
    QCoreApplication app(qtArgc, argv);
    const int status = olvek::tool::CtlCommand(args, std::cout, std::cerr);
    // QtDBus's own thread may still dispatch while the program's statics
    // go, and say so; the command has said all there is to say.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    return status;
  }
  if (command == "unkey") {
    // The rig posts its events and times its retries through Qt.
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QCoreApplication app(qtArgc, qtArgv);
    // Hamlib keeps the name of the numeric locale while it switches to "C"
    // and back; the switch frees that name unless the locale already is "C",
    // and Hamlib then restores a freed string. So "C" it is, for the whole
    // program (nothing here formats numbers by locale), set after Qt has set
    // the user's locale.
    std::setlocale(LC_NUMERIC, "C");
    return olvek::tool::UnkeyCommand(args, std::cout, std::cerr);
  }
  std::cerr << "olvek-tool-ctl: runs olvek-tool's ctl and unkey; see olvek-tool --help\n";
  return 2;
}
