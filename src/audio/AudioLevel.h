// Levels in dBFS: 0 dBFS is a sine whose peaks reach full scale (32768),
// so a tone's level is its amplitude and speech's is its RMS plus 3 dB.
#pragma once

#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

namespace olvek {

inline constexpr float kFullScale = 32768.0f;

// The fraction of full scale that `dbfs` stands for.
inline float DbfsToAmplitude(float dbfs) { return std::pow(10.0f, dbfs / 20.0f); }
// The level of an amplitude given as a fraction of full scale; very quiet
// (or zero) amplitudes read as -200 dBFS rather than minus infinity.
inline float AmplitudeToDbfs(float amplitude) {
  return amplitude > 1e-10f ? 20.0f * std::log10(amplitude) : -200.0f;
}

// 16-bit samples as fractions of full scale, and back, rounded and clamped
// to what the sound card takes.
void ToFloat(std::span<const int16_t> in, std::vector<float>& out);
void ToSamples(std::span<const float> in, std::span<int16_t> out);

}  // namespace olvek
