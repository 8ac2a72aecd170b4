#pragma once

#include <ostream>

namespace olvek::tool {

// Reads a raw Vyra byte stream from `inputFd` through the gateway's own
// reader and writes one line per message: its description. Ends with "end"
// (returns 0) when the input stops at a message boundary, or "error N" /
// "error refused" (returns 1) when the reader gives up.
int DecodeStream(int inputFd, std::ostream& out);

}  // namespace olvek::tool
