#include "audio/PeakLimiter.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace olvek {

PeakLimiter::PeakLimiter(float ceiling, int rate)
    : m_Ceiling(ceiling),
      m_Length(std::max<size_t>(2, static_cast<size_t>(std::lround(kLookAheadMs * rate / 1000.0)))),
      m_ReleaseStep(static_cast<float>(1.0 - std::exp(-1000.0 / (kReleaseMs * rate)))),
      m_Delay(m_Length, 0.0f),
      m_Needed(m_Length, 1.0f),
      m_Planned(m_Length, 1.0f),
      m_PlannedSum(static_cast<double>(m_Length)) {}

void PeakLimiter::Process(std::span<float> samples) {
  for (float& sample : samples) sample = Step(sample);
}

// The gain applied is the mean of the gains planned over the look-ahead,
// each of which is at most the least gain any sample in its own look-ahead
// needs; so every sample leaves at or under the ceiling, and the gain moves
// by at most 1/m_Length of its range per sample.
float PeakLimiter::Step(float sample) {
  const float magnitude = std::fabs(sample);
  m_Needed[m_At] = magnitude > m_Ceiling ? m_Ceiling / magnitude : 1.0f;
  const float least = *std::min_element(m_Needed.begin(), m_Needed.end());
  m_Held = std::min(least, m_Held + (1.0f - m_Held) * m_ReleaseStep);

  m_PlannedSum += m_Held - m_Planned[m_At];
  m_Planned[m_At] = m_Held;
  m_Delay[m_At] = sample;
  m_At = (m_At + 1) % m_Length;
  if (m_At == 0)  // once round, the sum afresh, so that rounding cannot creep
    m_PlannedSum = std::accumulate(m_Planned.begin(), m_Planned.end(), 0.0);
  // m_At now holds the oldest sample: the one m_Length - 1 samples back.
  const float gain = std::min(1.0f, static_cast<float>(m_PlannedSum / static_cast<double>(m_Length)));
  return m_Delay[m_At] * gain;
}

}  // namespace olvek
