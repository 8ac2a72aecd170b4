// Test signals and measures for the conditioning stages, in fractions of
// full scale and dBFS as the blocks use them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "audio/AudioLevel.h"
#include "audio/MixInSound.h"
#include "support/TempDir.h"

namespace olvek::test {

inline std::vector<float> Sine(double hz, float dbfs, double seconds, int rate = 8000, double phase = 0) {
  std::vector<float> out(static_cast<size_t>(seconds * rate));
  const float amplitude = DbfsToAmplitude(dbfs);
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(i) / rate + phase));
  return out;
}

// White noise whose level (RMS + 3 dB) is `dbfs`.
inline std::vector<float> Noise(float dbfs, double seconds, int rate = 8000, unsigned seed = 1) {
  std::mt19937 random(seed);
  std::normal_distribution<float> normal(0.0f, DbfsToAmplitude(dbfs) / std::sqrt(2.0f));
  std::vector<float> out(static_cast<size_t>(seconds * rate));
  for (float& x : out) x = normal(random);
  return out;
}

inline std::vector<int16_t> ToInt(const std::vector<float>& in) {
  std::vector<int16_t> out(in.size());
  ToSamples(in, out);
  return out;
}

inline std::vector<float> FromInt(const std::vector<int16_t>& in) {
  std::vector<float> out;
  ToFloat(in, out);
  return out;
}

// `x` in consecutive pieces of `size` (the last one maybe shorter).
template <typename T, typename F>
void InPackets(std::span<T> x, size_t size, F each) {
  for (size_t at = 0; at < x.size(); at += size) each(x.subspan(at, std::min(size, x.size() - at)));
}

// `b` added into `a` from sample `at` on (as far as `a` goes).
inline void MixIn(std::vector<float>& a, const std::vector<float>& b, size_t at = 0) {
  for (size_t i = 0; i < b.size() && at + i < a.size(); ++i) a[at + i] += b[i];
}

// The level (RMS + 3 dB, in dBFS) of samples [from, to).
inline float LevelDbfs(const std::vector<float>& x, size_t from = 0, size_t to = SIZE_MAX) {
  to = std::min(to, x.size());
  double sum = 0;
  for (size_t i = from; i < to; ++i) sum += static_cast<double>(x[i]) * x[i];
  return AmplitudeToDbfs(static_cast<float>(std::sqrt(2.0 * sum / static_cast<double>(to - from))));
}

// Speech spoken by espeak-ng at `pitch` (0..99), at 8000 Hz and scaled to
// `dbfs` (RMS + 3 dB over the whole of it). `asTransmitted` keeps 300 to
// 3000 Hz only, as a radio's microphone path does. Empty when espeak-ng or
// sox is missing (scripts/setup installs both).
inline std::vector<float> Speech(const TempDir& dir, const std::string& voice, int pitch, float dbfs,
                                 bool asTransmitted = false) {
  const std::string spoken = dir.File("spoken.wav"), slow = dir.File("speech.wav");
  const std::string command = "espeak-ng -v " + voice + " -p " + std::to_string(pitch) + " -s 150 -w " + spoken +
                              " 'Good morning, this is the net control station. Please call in with your callsign "
                              "and your location, one at a time. Roger, five by nine, over.' >/dev/null 2>&1 && "
                              "sox " + spoken + " -r 8000 -c 1 -b 16 " + slow + (asTransmitted ? " sinc 300-3000" : "") +
                              " >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0) return {};
  MixInSound sound;
  if (!sound.LoadWav(slow)) return {};
  auto speech = FromInt(sound.samples);
  const float gain = DbfsToAmplitude(dbfs - LevelDbfs(speech));
  for (float& x : speech) x *= gain;
  return speech;
}

}  // namespace olvek::test
