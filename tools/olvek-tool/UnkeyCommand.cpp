#include "olvek-tool/UnkeyCommand.h"

#include "platform/SettingsFile.h"
#include "rig/RigRegistry.h"

namespace olvek::tool {

int UnkeyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::string path = DefaultSettingsPath();
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--config" && i + 1 < args.size()) {
      path = args[++i];
    } else {
      err << "olvek-tool unkey: unexpected argument '" << args[i] << "'\n";
      return 2;
    }
  }
  const Result<StoredSection> section = StoredSection::Read(path, "TX_CTRL");
  if (!section) {
    // Without the file the keying method is not known; whatever the gateway
    // keyed may still be keyed, and that must not pass for "nothing to do".
    err << "olvek-tool unkey: cannot read the settings file " << path << ": " << section.Reason()
        << "; the keying method is not known, nothing was unkeyed\n";
    return 1;
  }
  const StoredSection& txCtrl = section.Value();
  auto notes = [&] {
    for (const auto& note : txCtrl.TakeNotes()) err << "olvek-tool unkey: " << note << "\n";
  };
  const RigRegistry registry;
  const int method = RigRegistry::kMethodKey.Int(txCtrl);
  if (const auto known = registry.MethodFor(method); !known) {
    notes();
    err << "olvek-tool unkey: " << known.Reason() << "\n";
    return 1;
  }
  bool failed = false;
  RigEnvironment environment;
  environment.events.portError = [&](const std::string& message, const std::string& detail) {
    err << "olvek-tool unkey: " << message << " (" << detail << ")\n";
    failed = true;
  };
  environment.events.log = [&](const std::string& line) { out << line << "\n"; };
  environment.squelchSettlingMs = 0;
  // Only the keying matters here: no squelch is read. Opened at the unkeyed
  // level and unkeyed; closed below, leaving it so.
  auto rig = registry.Build(txCtrl, std::move(environment), RigRegistry::Parts::KeyingOnly);
  notes();
  if (failed) return 1;
  if (rig->KeyingDevice().empty()) {
    out << "no keying port is configured (method " << method << "): nothing to do\n";
    return 0;
  }
  rig->Close();
  if (rig->UnkeyFailed()) {
    err << "olvek-tool unkey: the transmitter could not be unkeyed (see above)\n";
    return 1;
  }
  out << "unkeyed (keying method " << method << ")\n";
  return 0;
}

}  // namespace olvek::tool
