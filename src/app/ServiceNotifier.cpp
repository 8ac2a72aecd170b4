#include "app/ServiceNotifier.h"

#include <systemd/sd-daemon.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace olvek {

ServiceNotifier::ServiceNotifier() {
  // Twice per interval, so that one late tick of a busy loop is no restart.
  uint64_t watchdogUsec = 0;
  if (sd_watchdog_enabled(0, &watchdogUsec) > 0 && watchdogUsec > 0) {
    m_WatchdogAsked = true;
    m_WatchdogPing.setInterval(std::chrono::milliseconds(std::max<uint64_t>(1, watchdogUsec / 2000)));
    QObject::connect(&m_WatchdogPing, &QTimer::timeout, [] { sd_notify(0, "WATCHDOG=1"); });
  }
}

void ServiceNotifier::Ready() {
  sd_notify(0, "READY=1");
  if (m_WatchdogAsked && !m_WatchdogPing.isActive()) {
    sd_notify(0, "WATCHDOG=1");
    m_WatchdogPing.start();
  }
}

void ServiceNotifier::Stopping() { sd_notify(0, "STOPPING=1"); }

}  // namespace olvek
