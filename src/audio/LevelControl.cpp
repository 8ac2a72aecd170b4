#include "audio/LevelControl.h"

#include <complex>
#include <liquid/liquid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include "audio/AudioLevel.h"

namespace olvek {
namespace {

float MeanSquare(std::span<const float> samples) {
  if (samples.empty()) return 0.0f;
  // Eight sums side by side: one running sum waits on itself at every sample.
  std::array<float, 8> sums{};
  size_t i = 0;
  for (; i + sums.size() <= samples.size(); i += sums.size())
    for (size_t k = 0; k < sums.size(); ++k) sums[k] += samples[i + k] * samples[i + k];
  for (; i < samples.size(); ++i) sums[0] += samples[i] * samples[i];
  return std::accumulate(sums.begin(), sums.end(), 0.0f) / static_cast<float>(samples.size());
}

float FromDb(float db) { return std::pow(10.0f, db / 20.0f); }

}  // namespace

void LevelControl::Destroy::operator()(agc_rrrf_s* agc) const { agc_rrrf_destroy(agc); }

LevelControl::LevelControl(int rate)
    : m_Agc(agc_rrrf_create()),
      m_Limiter(DbfsToAmplitude(kCeilingDbfs), rate),
      m_StepSamples(static_cast<size_t>(rate / kStepsPerSecond)) {
  // liquid's loop runs once a step on the step's RMS, and brings its mean
  // square before the output scale to 1; the scale then sets the RMS that
  // speech at the target level has.
  agc_rrrf_set_bandwidth(m_Agc.get(), static_cast<float>(1.0 / (kSettleSeconds * kStepsPerSecond)));
  const float targetRms = DbfsToAmplitude(kTargetDbfs) / std::sqrt(2.0f);
  agc_rrrf_set_scale(m_Agc.get(), targetRms);
  // Unity gain to start with, as if it had settled on speech at the target.
  agc_rrrf_set_gain(m_Agc.get(), 1.0f / targetRms);
}

LevelControl::LevelControl(LevelControl&&) noexcept = default;
LevelControl& LevelControl::operator=(LevelControl&&) noexcept = default;
LevelControl::~LevelControl() = default;

float LevelControl::GainDb() const { return 20.0f * std::log10(m_Applied); }

float LevelControl::Gain() const { return agc_rrrf_get_gain(m_Agc.get()) * agc_rrrf_get_scale(m_Agc.get()); }

void LevelControl::Process(std::span<float> samples, bool gateOpen) {
  const float floor = std::pow(DbfsToAmplitude(kFloorDbfs), 2.0f) / 2.0f;
  const float scale = agc_rrrf_get_scale(m_Agc.get());
  const float maxGain = FromDb(kMaxGainDb) / scale;
  const float minGain = FromDb(kMinGainDb) / scale;
  for (size_t at = 0; at < samples.size(); at += m_StepSamples) {
    auto step = samples.subspan(at, std::min(m_StepSamples, samples.size() - at));
    const float meanSquare = MeanSquare(step);
    // Held while the gate is closed or in a pause: the loop does not see
    // it, so that it takes up again from its estimate of the speech.
    if (gateOpen && meanSquare > floor) {
      float ignored;
      agc_rrrf_execute(m_Agc.get(), std::sqrt(meanSquare), &ignored);
      const float gain = agc_rrrf_get_gain(m_Agc.get());
      if (gain > maxGain || gain < minGain) agc_rrrf_set_gain(m_Agc.get(), std::clamp(gain, minGain, maxGain));
    }
    // From the last gain to the new one across the step: no steps heard.
    const float target = Gain();
    const float slope = (target - m_Applied) / static_cast<float>(step.size());
    // Each sample's gain from the start of the step, not from the one
    // before: the samples do not wait on each other.
    const float from = m_Applied;
    for (size_t i = 0; i < step.size(); ++i) step[i] *= from + slope * static_cast<float>(i + 1);
    m_Applied = target;
  }
  m_Limiter.Process(samples);
}

}  // namespace olvek
