/*
 * Folds the current directory's 64-bit file system id into 32 bits; gives 0 when statvfs fails.
 */
#include "platform/VolumeSerial.h"

#include <sys/statvfs.h>

namespace olvek {

uint32_t VolumeSerial() {
  struct statvfs st {};
  if (::statvfs(".", &st) != 0) return 0;
  const auto id = static_cast<uint64_t>(st.f_fsid);
  return static_cast<uint32_t>(id ^ (id >> 32));
}

}  // namespace olvek
