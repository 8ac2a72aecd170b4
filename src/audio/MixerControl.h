// One volume control of the sound card's mixer, as a fader sees it: one or
// two channels (left, right) of raw values between a minimum and a maximum,
// in a number of steps. Main thread only.
#pragma once

#include <functional>
#include <vector>

#include "core/Result.h"

namespace olvek {

class MixerControl {
 public:
  virtual ~MixerControl() = default;

  // 1 when all channels move together (a mono or joined control), else 2.
  virtual int Channels() const = 0;
  virtual long Minimum() const = 0;
  virtual long Maximum() const = 0;
  // The number of steps between minimum and maximum.
  virtual long StepCount() const = 0;

  // One raw value per channel, left first.
  virtual Result<std::vector<long>> Read() = 0;
  // One raw value per channel, left first; a mono control takes one.
  virtual Status Write(const std::vector<long>& values) = 0;

  // Called on the main thread when the value may have changed, by another
  // program or by this one; an empty function stops the calls.
  virtual void SetChangeHandler(std::function<void()> changed) = 0;
};

}  // namespace olvek
