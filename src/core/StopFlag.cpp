/*
 * Raises the stop flag and, on the first raise only, adds one to a nonblocking eventfd, so threads
 * polling it wake.
 */
#include "core/StopFlag.h"

#include <sys/eventfd.h>

#include <cstdint>

namespace olvek {

StopFlag::StopFlag() : m_Wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

void StopFlag::Raise() {
  if (m_Raised.exchange(true, std::memory_order_acq_rel)) return;
  if (m_Wake.Valid()) {
    const uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(m_Wake.Get(), &one, sizeof one);
  }
}

}  // namespace olvek
