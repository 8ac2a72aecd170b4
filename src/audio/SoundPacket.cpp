/*
 * Turns one 120 ms packet between its forms: PCM samples, a payload of six GSM frames, and samples
 * at a device rate other than 8000 Hz. The output path calls Decode and then ConvertFrom8k, so
 * rate conversion always works on decoded 8000 Hz audio. CheckSilence records the peak, and
 * ZeroIfSilent and the codec steps honour the silent flag.
 */
#include "audio/SoundPacket.h"

#include <algorithm>

#include "audio/Codec.h"
#include "audio/Resample.h"

namespace olvek {

SoundPacket::SoundPacket() : samples(kPacketSamples, 0) {}

SoundPacket::SoundPacket(std::vector<int16_t> pcm) : samples(std::move(pcm)) {}

SoundPacket::SoundPacket(const SoundPayload& coded) : payload(coded), samples(kPacketSamples, 0) {}

SoundPacket::SoundPacket(std::unique_ptr<MixInSound> announcement) : wave(std::move(announcement)) {}

std::unique_ptr<SoundPacket> SoundPacket::Zeroed(size_t count) {
  return std::make_unique<SoundPacket>(std::vector<int16_t>(count, 0));
}

// Only positive samples count, so {-20000, 5} gives a peak of 5. A threshold of 0 records the peak
// and leaves silent as it was; SoundOut relies on this to keep its filler flag.
void SoundPacket::CheckSilence(int32_t threshold) {
  int32_t largest = 0;
  for (int16_t s : samples) largest = std::max<int32_t>(largest, s);
  peak = largest;
  if (threshold != 0) silent = peak <= threshold;
}

void SoundPacket::ZeroIfSilent() {
  if (silent) std::fill(samples.begin(), samples.end(), int16_t{0});
}

void SoundPacket::Encode() {
  // A silent packet is not coded, so its payload stays as it was.
  if (silent) return;
  // A short packet codes as if padded with silence; nothing is read past it.
  samples.resize(std::max<size_t>(samples.size(), kPacketSamples), 0);
  Codec codec;  // fresh state per packet: packets decode independently
  // Frame k covers 160 samples starting at k * 160, because 960 samples make six frames.
  for (int k = 0; k < 6; ++k)
    codec.Encode(payload.data() + k * kGsmFrameBytes, samples.data() + k * kGsmFrameSamples);
}

void SoundPacket::Decode() {
  peak = 0;
  // A silent packet keeps its own samples, such as a filler's zeros; only the peak is cleared.
  if (silent) return;
  samples.resize(kPacketSamples);
  Codec codec;
  for (int k = 0; k < 6; ++k)
    codec.Decode(payload.data() + k * kGsmFrameBytes, samples.data() + k * kGsmFrameSamples);
}

void SoundPacket::ConvertTo8k(int rate) {
  // Source position i * rate / 8000. At 11025 Hz, output sample 959 reads near 1321.6 of the 1323
  // captured. A shorter capture reuses its last sample instead of reading past it.
  if (rate == kLineRate || rate <= 0 || samples.empty()) return;
  const auto& src = samples;
  const auto last = static_cast<int64_t>(src.size()) - 1;
  const float frate = static_cast<float>(rate);
  samples = Resample(
      kPacketSamples, [&](int64_t k) { return src[static_cast<size_t>(std::min(k, last))]; },
      [&](size_t i) { return frate * (static_cast<float>(i) / 8000.0f); });
}

void SoundPacket::ConvertFrom8k(int rate) {
  if (rate == kLineRate || rate <= 0 || samples.empty()) return;
  const auto& src = samples;
  // The last output positions may lie just past sample 959: they take it.
  const auto last = static_cast<int64_t>(src.size()) - 1;
  const float frate = static_cast<float>(rate);
  // For example, 11025 * 960 / 8000 gives 1323 samples and 22050 gives 2646.
  const size_t count = static_cast<size_t>(rate) * kPacketSamples / kLineRate;
  samples = Resample(
      count, [&](int64_t k) { return src[static_cast<size_t>(std::min(k, last))]; },
      [&](size_t i) { return (static_cast<float>(i) / frate) * 8000.0f; });
}

}  // namespace olvek
