#include "olvek-tool/UnkeyCommand.h"

#include <QCoreApplication>

#include "gateway/RigSetup.h"
#include "gateway/SettingsStore.h"

namespace olvek::tool {

int UnkeyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string path = SettingsStore::DefaultPath();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--config" && i + 1 < args.size()) {
      path = args[++i];
    } else {
      err << "olvek-tool unkey: unexpected argument '" << args[i] << "'\n";
      return 2;
    }
  }
  SettingsStore store(path);
  std::string unreadable;
  if (!store.Readable(unreadable)) {
    err << "olvek-tool unkey: cannot read the settings file " << path << ": " << unreadable << "\n";
    return 1;
  }
  MainSettings main = DefaultMainSettings();
  RigSettings rig;
  for (const auto& note : store.LoadMainSettings(main)) err << "olvek-tool unkey: " << note << "\n";
  for (const auto& note : store.LoadRigSettings(rig)) err << "olvek-tool unkey: " << note << "\n";
  RigConfig config = RigConfigFor(rig, 0);
  const auto method = static_cast<KeyingMethod>(config.method);
  if (method == KeyingMethod::Vox || method == KeyingMethod::ContinuousTone) {
    out << "no keying port is configured (method " << config.method << "): nothing to do\n";
    return 0;
  }
  // No squelch checks here: only the keying line matters.
  config.squelchLine = SquelchLine::None;
  int argc = 1;
  char name[] = "olvek-tool";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  bool failed = false;
  Rig::Events events;
  events.squelch = [](bool) {};
  events.portError = [&](const std::string& message, const std::string& detail) {
    err << "olvek-tool unkey: " << message << " (" << detail << ")\n";
    failed = true;
  };
  events.log = [&](const std::string& line) { out << line << "\n"; };
  Rig hardware(events, SteadyClock::Instance());
  hardware.Configure(config);  // opens at the unkeyed level and unkeys
  hardware.Close();            // and leaves the lines so
  if (failed) return 1;
  if (hardware.UnkeyFailed()) {
    err << "olvek-tool unkey: the transmitter could not be unkeyed (see above)\n";
    return 1;
  }
  out << "unkeyed (keying method " << config.method << ")\n";
  return 0;
}

}  // namespace olvek::tool
