// A device of the rig that went away (a USB serial adapter or sound card
// unplugged, a pty whose other end closed): the errors that say so, how
// often the rig tries to have it again, and the kinds it reports as lost.
#pragma once

#include <atomic>
#include <cerrno>
#include <functional>
#include <string>
#include <utility>

namespace olvek {

// How often a lost device is looked for again.
inline constexpr int kReopenMs = 2000;
// How often a device that nothing else talks to is looked at, so that one
// that went away while the transmitter was at rest is found before the
// next transmission needs it.
inline constexpr int kIdleCheckMs = 2000;

namespace device_kind {
inline constexpr const char* kKeyingPort = "keying port";
inline constexpr const char* kCatLink = "rig control link";
inline constexpr const char* kHid = "HID device";
inline constexpr const char* kGpio = "GPIO chip";
}  // namespace device_kind

// Whether a failed call's errno means the device itself is gone, not that
// it refused this one request.
inline bool DeviceGone(int code) { return code == ENODEV || code == EIO || code == ENXIO; }

// Tells of a device's loss once, from whichever thread notices it first
// (the keyer's or the squelch's).
class LossReport {
 public:
  explicit LossReport(std::function<void(const std::string& reason)> report) : m_Report(std::move(report)) {}
  void operator()(const std::string& reason) {
    if (!m_Told.exchange(true) && m_Report) m_Report(reason);
  }

 private:
  std::function<void(const std::string&)> m_Report;
  std::atomic<bool> m_Told{false};
};

}  // namespace olvek
