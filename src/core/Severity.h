// How much a log line matters. The values are syslog's priorities, which
// the journal reads from a line's "<N>" prefix.
#pragma once

namespace olvek {

enum class Severity { Error = 3, Warning = 4, Information = 6 };

}  // namespace olvek
