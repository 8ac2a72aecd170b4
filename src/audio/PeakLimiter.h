// Holds every sample under a ceiling without clipping: it looks a few
// milliseconds ahead, brings the gain down over that time before a peak
// arrives (a ramp, so no click) and lets it rise again slowly.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace olvek {

class PeakLimiter {
 public:
  static constexpr double kLookAheadMs = 2.0;
  static constexpr double kReleaseMs = 80.0;

  // `ceiling` as a fraction of full scale.
  PeakLimiter(float ceiling, int rate);

  // In place; the output lags the input by DelaySamples().
  void Process(std::span<float> samples);
  size_t DelaySamples() const { return m_Length - 1; }

 private:
  static float Peak(std::span<const float> samples);
  float Step(float sample);
  // At rest (no gain taken and none planned) with nothing over the ceiling
  // coming, the samples only need their delay.
  bool AtRest() const;
  void DelayOnly(std::span<float> samples);

  float m_Ceiling;
  size_t m_Length;          // look-ahead, in samples
  float m_ReleaseStep;      // share of the way back to unity per sample
  std::vector<float> m_Delay;     // the input, m_Length samples back
  std::vector<float> m_Needed;    // the gain each of those samples needs
  std::vector<float> m_Planned;   // the gain planned for each of them
  size_t m_At = 0;
  // The least of m_Needed and how many more samples it stays in it.
  float m_Least = 1.0f;
  size_t m_LeastLeft = 0;
  float m_Held = 1.0f;
  double m_PlannedSum;
  double m_PerSample;  // 1 / m_Length
  std::vector<float> m_Through;  // DelayOnly's working space
};

}  // namespace olvek
