// A stable 32-bit identifier of the file system of the current directory
// (what the second version message carries as HD).
#pragma once

#include <cstdint>

namespace olvek {

uint32_t VolumeSerial();

}  // namespace olvek
