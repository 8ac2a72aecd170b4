#include "audio/SoundPacket.h"

#include <algorithm>

#include "audio/Codec.h"
#include "audio/Resample.h"

namespace olvek {

SoundPacket::SoundPacket() : m_Samples(kPacketSamples, 0) {}

SoundPacket::SoundPacket(std::vector<int16_t> samples) : m_Samples(std::move(samples)) {}

SoundPacket::SoundPacket(const SoundPayload& payload) : m_Payload(payload), m_Samples(kPacketSamples, 0) {}

SoundPacket::SoundPacket(std::unique_ptr<MixInSound> wave) : m_Wave(std::move(wave)) {}

std::unique_ptr<SoundPacket> SoundPacket::Zeroed(size_t count) {
  return std::make_unique<SoundPacket>(std::vector<int16_t>(count, 0));
}

void SoundPacket::CheckSilence(int32_t threshold) {
  int32_t peak = 0;
  for (int16_t s : m_Samples) peak = std::max<int32_t>(peak, s);
  m_Peak = peak;
  if (threshold != 0) m_Silent = m_Peak <= threshold;
}

void SoundPacket::ZeroIfSilent() {
  if (m_Silent) std::fill(m_Samples.begin(), m_Samples.end(), int16_t{0});
}

void SoundPacket::Encode() {
  if (m_Silent) return;
  // A short packet codes as if padded with silence; nothing is read past it.
  m_Samples.resize(std::max<size_t>(m_Samples.size(), kPacketSamples), 0);
  Codec codec;  // fresh state per packet: packets decode independently
  for (int k = 0; k < 6; ++k)
    codec.Encode(m_Payload.data() + k * kGsmFrameBytes, m_Samples.data() + k * kGsmFrameSamples);
}

void SoundPacket::Decode() {
  m_Peak = 0;
  if (m_Silent) return;
  m_Samples.resize(kPacketSamples);
  Codec codec;
  for (int k = 0; k < 6; ++k)
    codec.Decode(m_Payload.data() + k * kGsmFrameBytes, m_Samples.data() + k * kGsmFrameSamples);
}

void SoundPacket::ConvertTo8k(int rate) {
  if (rate == kLineRate || rate <= 0 || m_Samples.empty()) return;
  const auto& src = m_Samples;
  const auto last = static_cast<int64_t>(src.size()) - 1;
  const float frate = static_cast<float>(rate);
  m_Samples = Resample(
      kPacketSamples, [&](int64_t k) { return src[static_cast<size_t>(std::min(k, last))]; },
      [&](size_t i) { return frate * (static_cast<float>(i) / 8000.0f); });
}

void SoundPacket::ConvertFrom8k(int rate) {
  if (rate == kLineRate || rate <= 0 || m_Samples.empty()) return;
  const auto& src = m_Samples;
  // The last output positions may lie just past sample 959: they take it.
  const auto last = static_cast<int64_t>(src.size()) - 1;
  const float frate = static_cast<float>(rate);
  const size_t count = static_cast<size_t>(rate) * kPacketSamples / kLineRate;
  m_Samples = Resample(
      count, [&](int64_t k) { return src[static_cast<size_t>(std::min(k, last))]; },
      [&](size_t i) { return (static_cast<float>(i) / frate) * 8000.0f; });
}

}  // namespace olvek
