// 120 ms of audio: 960 samples at 8000 Hz and the same as six GSM frames.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "audio/MixInSound.h"
#include "core/SoundPayload.h"

namespace olvek {

inline constexpr int kPacketSamples = 960;
inline constexpr int kLineRate = 8000;
inline constexpr int kPacketMs = kPacketSamples * 1000 / kLineRate;

class SoundPacket {
 public:
  // 960 samples (zero here; a decoder or the caller fills them).
  SoundPacket();
  // Adopts the samples (capture buffers, fillers).
  explicit SoundPacket(std::vector<int16_t> samples);
  // Received coded voice; the samples are made by Decode.
  explicit SoundPacket(const SoundPayload& payload);
  // A marker: the output starts this announcement when it reaches the packet.
  explicit SoundPacket(std::unique_ptr<MixInSound> wave);

  static std::unique_ptr<SoundPacket> Zeroed(size_t count);

  // peak becomes the largest positive sample (0 if none). A non-zero
  // threshold also sets silent to (peak <= threshold).
  void CheckSilence(int32_t threshold);
  void ZeroIfSilent();
  void Encode();
  void Decode();
  // Captured audio at `rate` to 960 samples at 8000 Hz.
  void ConvertTo8k(int rate);
  // 960 samples at 8000 Hz to rate * 960 / 8000 samples at `rate`.
  void ConvertFrom8k(int rate);

  int32_t Count() const { return static_cast<int32_t>(samples.size()); }
  bool IsMarker() const { return wave != nullptr; }

  SoundPayload payload{};
  std::vector<int16_t> samples;
  std::unique_ptr<MixInSound> wave;  // only in a marker, until the output takes it
  int32_t peak = 0;
  bool silent = false;
};

}  // namespace olvek
