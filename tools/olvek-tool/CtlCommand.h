#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace olvek::tool {

// ctl status|connect|disconnect|change SERVER ROOM PORT|watch [--bus system]:
// drives a running gateway over D-Bus. Needs a QCoreApplication.
int CtlCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace olvek::tool
