/*
 * Builds 16-bit sample runs at 8000 Hz (sine tones with linear attack and decay ramps, silence,
 * and joined sounds), each millisecond becoming 8 samples.
 */
#include "audio/MixInSound.h"

#include <algorithm>
#include <cmath>

namespace olvek {

void MixInSound::MakeTone(int frequency, int durationMs, int amplitude, int attackMs, int decayMs) {
  constexpr float kTwoPi = 6.2831853f;
  const int n = std::max(durationMs, 0) * 8;
  const int a = attackMs * 8;
  const int d = decayMs * 8;
  const float step = kTwoPi / (8000.0f / static_cast<float>(frequency));
  samples.assign(static_cast<size_t>(n), 0);
  for (int i = 0; i < n; ++i) {
    float phase = static_cast<float>(i) * step;
    // Wrapping the phase into one turn before sin keeps its argument small, so single-precision
    // error does not grow along long tones.
    phase -= std::floor(phase / kTwoPi) * kTwoPi;
    float h = std::sin(phase) * static_cast<float>(amplitude);
    if (i < a) h = static_cast<float>(i) * h / static_cast<float>(a);
    // Decay over the last d samples: with n = 400 and d = 20, i = 381 is scaled by 19/20 and i =
    // 399 by 1/20.
    if (i > n - d) h = static_cast<float>(n - i) * h / static_cast<float>(d);
    samples[static_cast<size_t>(i)] = static_cast<int16_t>(static_cast<int32_t>(h + 0.5f));
  }
}

void MixInSound::MakeSilence(int durationMs) { samples.assign(static_cast<size_t>(std::max(durationMs, 0)) * 8, 0); }

void MixInSound::Append(const MixInSound& other) {
  samples.insert(samples.end(), other.samples.begin(), other.samples.end());
}

}  // namespace olvek
