#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace olvek::tool {

// unkey [--config PATH]: opens the configured keying port, puts it at the
// unkeyed level and leaves it so. For a service manager to run after the
// gateway has stopped, whatever the reason. A settings file that is missing
// or does not read is an error (exit 1). It needs a QCoreApplication
// (the rig's timers and events), and with CAT the numeric locale "C".
int UnkeyCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace olvek::tool
