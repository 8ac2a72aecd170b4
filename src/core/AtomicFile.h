// Replacing a file whole or not at all: whenever the program or the machine
// stops, the file holds either what it held before or all of the new text,
// never a part of it or nothing.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "core/Result.h"

namespace olvek {

// Writes `contents` to a new temporary file in the folder of `path`, made
// with `mode` from the start (a secret is never readable by others, not
// even for a moment), flushes it to the disk, closes it (a failed close
// fails), renames it over `path` and flushes the folder, so that the
// rename itself lasts. On any failure the old file stays and the temporary
// one is gone.
Status WriteFileAtomically(const std::string& path, std::string_view contents, mode_t mode);

}  // namespace olvek
