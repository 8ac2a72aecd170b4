// The sound card as the engine sees it: one direction, opened for 16-bit
// mono PCM at a rate, fixed-size buffers handed over and returned in order,
// and a close notice after the last one. Notices arrive on the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Result.h"

namespace olvek {

enum class SoundDirection { Capture, Playback };

struct SoundBuffer {
  std::vector<int16_t> samples;
  // Capture: how many samples the device filled (all of them, normally).
  size_t recorded = 0;
};

class SoundDeviceListener {
 public:
  virtual ~SoundDeviceListener() = default;
  // A capture buffer is full, or a playback buffer has been played.
  virtual void OnBufferDone(std::unique_ptr<SoundBuffer> buffer) = 0;
  // The device has closed after Close().
  virtual void OnDeviceClosed() = 0;
  // The device has gone away (unplugged, its sound server ended): it is
  // closed already, and nothing more of this open follows.
  virtual void OnDeviceLost(const std::string& reason) = 0;
};

// Told, with the device's name and the reason, when a device goes away or
// will not start.
using SoundLossHandler = std::function<void(const std::string& device, const std::string& reason)>;

enum class FormatAnswer { Supported, NotSupported, Unknown };

class SoundDevice {
 public:
  virtual ~SoundDevice() = default;

  // Whether the machine has a device of this kind at all.
  virtual bool Present() = 0;
  // Whether the device's capabilities can be read.
  virtual bool Capabilities() { return true; }
  // A query-only open for 16-bit mono at `rate`.
  virtual FormatAnswer QueryFormat(int rate) = 0;
  // A failure says why, as far as the device can tell.
  [[nodiscard]] virtual Status Open(int rate, SoundDeviceListener* listener) = 0;
  // Begins capturing, or (re)starts playback of the queued buffers.
  [[nodiscard]] virtual Status Start() = 0;
  // False when the device refuses the buffer (it is dropped).
  virtual bool AddBuffer(std::unique_ptr<SoundBuffer> buffer) = 0;
  // Closes once the queued buffers are done; OnDeviceClosed follows.
  virtual void Close() = 0;
  // Closes at once, dropping queued buffers, with no notice. For failed
  // starts and for shutting down.
  virtual void Abort() = 0;
  virtual bool IsOpen() const = 0;
  // What the log calls the device.
  virtual std::string Name() const { return "sound card"; }
};

}  // namespace olvek
