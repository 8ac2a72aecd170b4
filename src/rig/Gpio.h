// TYPE 6 and SQLLINE 4: GPIO lines (libgpiod), PTT on one line and the COS
// on another of the same chip, which keyer and squelch share. The squelch
// follows the line's edges as the kernel reports them.
#pragma once

#include <memory>
#include <string>

#include "rig/EdgeLines.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"

namespace olvek {

inline constexpr RigKey kGpioChipKey{"GPIOCHIP", RigKey::Kind::Text, "gpiochip0", "GPIO chip"};

class GpioKeyer : public EdgeKeyer {
 public:
  static constexpr RigKey kLineKey{"GPIOPTT", RigKey::Kind::Number, "17", "PTT line"};
  static constexpr RigKey kActiveLowKey{"GPIOPTTREV", RigKey::Kind::Number, "0", "PTT active low"};
  static RigKeys Keys() { return {kGpioChipKey, kLineKey, kActiveLowKey}; }
  static Result<std::unique_ptr<Keyer>> Make(RigContext& context);
  using EdgeKeyer::EdgeKeyer;
};

class GpioSquelch : public EdgeSquelch {
 public:
  static constexpr RigKey kLineKey{"GPIOCOS", RigKey::Kind::Number, "27", "COS line"};
  static constexpr RigKey kActiveLowKey{"GPIOCOSREV", RigKey::Kind::Number, "0", "COS active low"};
  static RigKeys Keys() { return {kGpioChipKey, kLineKey, kActiveLowKey}; }
  static Result<std::unique_ptr<SquelchSource>> Make(RigContext& context);
  using EdgeSquelch::EdgeSquelch;
};

}  // namespace olvek
