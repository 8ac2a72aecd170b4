#include "audio/PeakLimiter.h"

#include <algorithm>
#include <array>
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
      m_PlannedSum(static_cast<double>(m_Length)),
      m_PerSample(1.0 / static_cast<double>(m_Length)) {}

void PeakLimiter::Process(std::span<float> samples) {
  if (Peak(samples) <= m_Ceiling && AtRest()) {
    DelayOnly(samples);
    return;
  }
  for (float& sample : samples) sample = Step(sample);
}

float PeakLimiter::Peak(std::span<const float> samples) {
  // Eight maxima side by side: one running maximum waits on itself at every sample.
  std::array<float, 8> peaks{};
  size_t i = 0;
  for (; i + peaks.size() <= samples.size(); i += peaks.size())
    for (size_t k = 0; k < peaks.size(); ++k) peaks[k] = std::max(peaks[k], std::fabs(samples[i + k]));
  for (; i < samples.size(); ++i) peaks[0] = std::max(peaks[0], std::fabs(samples[i]));
  return *std::max_element(peaks.begin(), peaks.end());
}

bool PeakLimiter::AtRest() const {
  return m_Held == 1.0f && m_Least == 1.0f && m_PlannedSum == static_cast<double>(m_Length);
}

void PeakLimiter::DelayOnly(std::span<float> samples) {
  // The samples still to come out (all but the oldest in the delay line,
  // oldest first), then the new ones; the delay line keeps the last of them.
  m_Through.resize(m_Length - 1 + samples.size());
  const auto newer = m_Delay.begin() + static_cast<std::ptrdiff_t>(m_At + 1);
  auto through = std::copy(newer, m_Delay.end(), m_Through.begin());
  through = std::copy(m_Delay.begin(), newer - 1, through);
  std::copy(samples.begin(), samples.end(), through);
  std::copy_n(m_Through.begin(), samples.size(), samples.begin());
  std::copy(m_Through.end() - static_cast<std::ptrdiff_t>(m_Length), m_Through.end(), m_Delay.begin());
  m_At = 0;
  m_LeastLeft = m_Length;
}

// The gain applied is the mean of the gains planned over the look-ahead,
// each of which is at most the least gain any sample in its own look-ahead
// needs; so every sample leaves at or under the ceiling, and the gain moves
// by at most 1/m_Length of its range per sample.
float PeakLimiter::Step(float sample) {
  const float magnitude = std::fabs(sample);
  const float needed = magnitude > m_Ceiling ? m_Ceiling / magnitude : 1.0f;
  m_Needed[m_At] = needed;
  // The least over the look-ahead, looked for afresh only when it has left.
  if (needed <= m_Least) {
    m_Least = needed;
    m_LeastLeft = m_Length;
  } else if (--m_LeastLeft == 0) {
    m_Least = 1.0f;
    for (size_t k = 1; k <= m_Length; ++k) {
      const size_t at = m_At + k < m_Length ? m_At + k : m_At + k - m_Length;  // oldest first: the newest least wins
      if (m_Needed[at] <= m_Least) {
        m_Least = m_Needed[at];
        m_LeastLeft = k;
      }
    }
  }
  m_Held = std::min(m_Least, m_Held + (1.0f - m_Held) * m_ReleaseStep);
  if (m_Held > 0.99999f) m_Held = 1.0f;  // rather than creep toward it for ever

  m_PlannedSum += m_Held - m_Planned[m_At];
  m_Planned[m_At] = m_Held;
  m_Delay[m_At] = sample;
  if (++m_At == m_Length) {
    m_At = 0;
    // Once round, the sum afresh, so that rounding cannot creep.
    m_PlannedSum = std::accumulate(m_Planned.begin(), m_Planned.end(), 0.0);
  }
  // m_At now holds the oldest sample: the one m_Length - 1 samples back.
  const float gain = std::min(1.0f, static_cast<float>(m_PlannedSum * m_PerSample));
  return m_Delay[m_At] * gain;
}

}  // namespace olvek
