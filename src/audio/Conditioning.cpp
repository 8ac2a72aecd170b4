/*
 * Builds the optional audio stages from settings and runs 16-bit samples through them via a float
 * work buffer reused across calls. On receive, Filter and Level are separate calls, so the caller
 * can apply the gate between them. On transmit, pre-emphasis, the limiter and the added tone run
 * in that order. A stage that is off is skipped, and with none configured the samples are left
 * untouched.
 */
#include "audio/Conditioning.h"

#include <algorithm>

#include "audio/AudioLevel.h"
#include "audio/SoundPacket.h"
#include "audio/VoiceFilters.h"

namespace olvek {
namespace {

// Whatever the limit, the voice keeps at least this much room.
constexpr float kLeastVoiceCeiling = 0.05f;

}  // namespace

RxConditioning::RxConditioning(const RxConditioningSettings& settings) : m_Settings(settings) {
  // With both filters on, they are composed into one object, so a single Process runs high-pass
  // then de-emphasis.
  if (settings.highPass && settings.deemphasis)
    m_Filters.emplace(VoiceHighPass(kLineRate).Then(Deemphasis(kLineRate)));
  else if (settings.highPass)
    m_Filters.emplace(VoiceHighPass(kLineRate));
  else if (settings.deemphasis)
    m_Filters.emplace(Deemphasis(kLineRate));
  if (settings.levelControl) m_LevelControl.emplace(kLineRate);
}

void RxConditioning::Filter(std::span<int16_t> samples) {
  if (!m_Filters) return;
  ToFloat(samples, m_Work);
  m_Filters->Process(m_Work);
  ToSamples(m_Work, samples);
}

void RxConditioning::Level(std::span<int16_t> samples, bool gateOpen) {
  if (!m_LevelControl) return;
  ToFloat(samples, m_Work);
  m_LevelControl->Process(m_Work, gateOpen);
  ToSamples(m_Work, samples);
}

TxConditioning::TxConditioning(const TxConditioningSettings& settings, int rate) {
  using Limits = TxConditioningSettings;
  if (settings.preemphasis) m_Preemphasis.emplace(Preemphasis(rate));
  if (settings.toneHz > 0) {
    // An out-of-range tone level is clamped, not rejected.
    const int level = std::clamp(settings.toneLevelDbfs, Limits::kLowestToneLevelDbfs, Limits::kHighestToneLevelDbfs);
    m_Tone.emplace(settings.toneHz, DbfsToAmplitude(static_cast<float>(level)), rate);
  }
  // Only a negative limit turns the limiter on; a limit of 0 or above leaves it off.
  if (settings.limitDbfs < 0) {
    const float tone = m_Tone ? m_Tone->Amplitude() : 0.0f;
    const int limit = std::max(settings.limitDbfs, Limits::kLowestLimitDbfs);
    // The tone's amplitude is reserved from the ceiling: a -6 dBFS limit (about 0.50) with a 0.10
    // tone leaves the voice about 0.40. A tone at or above the limit leaves the voice the 0.05
    // floor.
    const float ceiling = DbfsToAmplitude(static_cast<float>(limit)) - tone;
    m_Limiter.emplace(std::max(ceiling, kLeastVoiceCeiling), rate);
  }
}

bool TxConditioning::Active() const { return m_Preemphasis || m_Limiter || m_Tone; }

void TxConditioning::Process(std::span<int16_t> samples) {
  if (!Active()) return;
  ToFloat(samples, m_Work);
  if (m_Preemphasis) m_Preemphasis->Process(m_Work);
  if (m_Limiter) m_Limiter->Process(m_Work);
  // The tone is added after the limiter, so it is never squeezed with the voice; ToSamples then
  // clamps the sum.
  if (m_Tone) m_Tone->AddTo(m_Work);
  ToSamples(m_Work, samples);
}

}  // namespace olvek
