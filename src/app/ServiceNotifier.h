// Tells the service manager how the gateway is doing: ready, stopping, and
// alive (a ping from the main loop, so that a hung main thread gets it
// restarted). Does nothing when no service manager started it.
#pragma once

#include <QTimer>

namespace olvek {

class ServiceNotifier {
 public:
  ServiceNotifier();
  ServiceNotifier(const ServiceNotifier&) = delete;
  ServiceNotifier& operator=(const ServiceNotifier&) = delete;

  // The gateway runs: say so, and start the watchdog pings if asked for.
  void Ready();
  // The gateway is closing; the pings go on until it has.
  void Stopping();

 private:
  bool m_WatchdogAsked = false;
  QTimer m_WatchdogPing;
};

}  // namespace olvek
