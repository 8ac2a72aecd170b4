// TYPE 5 and SQLLINE 3: a CM108-family USB sound card's HID interface, used
// straight through its hidraw node: an output report sets the GPIO pin of
// the PTT, and the COS is a bit of the input reports, which the chip sends
// when an input changes. Keyer and squelch share the node.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "core/FdOwner.h"
#include "rig/DeviceLoss.h"
#include "rig/EdgeLines.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"

namespace olvek {

// The output report that sets GPIO pin `pin` (1 to 8), and a bit of an
// input report's first byte.
std::array<uint8_t, 5> Cm108OutputReport(int pin, bool high);
bool Cm108InputBit(const uint8_t* report, size_t size, int bit);

// The hidraw node of the same USB device as the ALSA card that `pcmName`
// names ("plughw:1,0", "hw:CARD=Device,DEV=0", ...); failing that, of the
// first C-Media device; empty when there is none. `sysfs` is /sys.
std::string FindCm108Hidraw(const std::string& pcmName, const std::string& sysfs = "/sys");

// An open hidraw node (read and write).
struct HidNode {
  FdOwner fd;
  std::string path;
  // Told when a read or write finds the node gone.
  std::shared_ptr<LossReport> lost;
};

inline constexpr RigKey kHidDeviceKey{"HIDDEVICE", RigKey::Kind::Text, "",
                                      "HID device (empty: the sound card's own)"};

class Cm108Keyer : public EdgeKeyer {
 public:
  static constexpr RigKey kPinKey{"HIDPTTPIN", RigKey::Kind::Number, "3", "PTT GPIO pin (1-8)"};
  static RigKeys Keys() { return {kHidDeviceKey, kPinKey}; }
  static Result<std::unique_ptr<Keyer>> Make(RigContext& context);
  using EdgeKeyer::EdgeKeyer;
};

class Cm108Squelch : public EdgeSquelch {
 public:
  static constexpr RigKey kBitKey{"HIDCOSBIT", RigKey::Kind::Number, "1", "COS input bit"};
  static constexpr RigKey kReversedKey{"HIDCOSREV", RigKey::Kind::Number, "0", "Invert COS"};
  static RigKeys Keys() { return {kHidDeviceKey, kBitKey, kReversedKey}; }
  static Result<std::unique_ptr<SquelchSource>> Make(RigContext& context);
  using EdgeSquelch::EdgeSquelch;
};

// The node for both parts: HIDDEVICE, or the sound card's.
Result<std::shared_ptr<HidNode>> SharedHidNode(RigContext& context);
// Keying and COS on a node.
std::unique_ptr<EdgeOutput> MakeCm108Output(std::shared_ptr<HidNode> node, int pin);
std::unique_ptr<EdgeInput> MakeCm108Input(std::shared_ptr<HidNode> node, int bit);

}  // namespace olvek
