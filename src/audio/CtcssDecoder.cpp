#include "audio/CtcssDecoder.h"

#include <complex>
#include <liquid/liquid.h>

#include <algorithm>
#include <cmath>

#include "audio/AudioLevel.h"
#include "audio/CtcssTones.h"
#include "audio/VoiceFilters.h"

namespace olvek {
namespace {

constexpr double kTwoPi = 2.0 * M_PI;
constexpr double kStepSeconds = static_cast<double>(CtcssDecoder::kStepSamples) / CtcssDecoder::kRate;
constexpr int kBandStep = CtcssDecoder::kStepSamples / CtcssDecoder::kDecimation;
// The decimator's filter reaches this many samples at kBandRate either side.
constexpr unsigned kDecimatorDelay = 4;
// A tone is taken for the nearest standard one while it lies within this
// share of the distance to the next: 0.4 keeps every tone 0.5 % off its
// frequency (1.27 Hz at 254.1 Hz) and every neighbour out. Once found, the
// tone holds up to half way, as a voice over it shakes the measure.
constexpr double kBandShare = 0.4;
constexpr double kHoldBandShare = 0.5;
// Found over 200 ms: this share of the filter's power coherent, and the tone
// at least this far above everything over the tone band.
constexpr float kShortCoherence = 0.9f;
constexpr float kAboveBandDb = 3.0f;
// Found over 800 ms: this share coherent (voices reach under half), and the
// last 200 ms at the same level within this much.
constexpr float kLongCoherence = 0.75f;
constexpr float kRecentDropDb = 3.0f;
// The span over which the phase's turn is measured, in steps.
constexpr int kTurnSteps = 5;
// Judgements in a row that find it, and that miss it once found.
constexpr int kRunToFind = 2;
constexpr int kMissesToLose = 3;
// Found, it holds while its level stays within this of the level it had.
constexpr float kHoldDropDb = 6.0f;
// Below this under its level the tone has gone, whatever came before.
constexpr float kFallenDb = 10.0f;

}  // namespace

CtcssDecoder::Watch::Watch(double toneHz)
    : hz(toneHz), band(kBandShare * NearestOtherTone(toneHz)), holdBand(kHoldBandShare * NearestOtherTone(toneHz)) {
  const double w = kTwoPi * toneHz / kBandRate;
  coefficient = static_cast<float>(2.0 * std::cos(w));
  backStep = std::polar(1.0f, static_cast<float>(-w));
  clock = std::polar(1.0, -w * (kBandStep - 1));
  clockStep = std::polar(1.0, -w * kBandStep);
}

void CtcssDecoder::DestroyDecimator::operator()(firdecim_rrrf_s* decimator) const {
  firdecim_rrrf_destroy(decimator);
}

CtcssDecoder::CtcssDecoder(double toneHz)
    : m_Decimator(firdecim_rrrf_create_kaiser(kDecimation, kDecimatorDelay, 60.0f)),
      m_ToneBand(ToneBandLowPass(kBandRate)) {
  // The decimator's filter has the gain of its factor; the levels are the
  // input's.
  firdecim_rrrf_set_scale(m_Decimator.get(), 1.0f / kDecimation);
  if (toneHz > 0) {
    m_Watches.emplace_back(toneHz);
  } else {
    for (double tone : StandardCtcssTones()) m_Watches.emplace_back(tone);
  }
}

CtcssDecoder::CtcssDecoder() : CtcssDecoder(0.0) {}
CtcssDecoder::CtcssDecoder(CtcssDecoder&&) noexcept = default;
CtcssDecoder& CtcssDecoder::operator=(CtcssDecoder&&) noexcept = default;
CtcssDecoder::~CtcssDecoder() = default;

float CtcssDecoder::LevelDbfs() const {
  for (const Watch& watch : m_Watches)
    if (watch.found) return watch.levelDbfs;
  return m_Watches.size() == 1 ? m_Watches.front().levelDbfs : kNoLevel;
}

void CtcssDecoder::Feed(std::span<const int16_t> samples) {
  // Whole groups of kDecimation go down to the band rate; a part group
  // waits for the next call.
  const size_t waiting = m_Raw.size() - m_RawUsed;
  std::copy(m_Raw.begin() + static_cast<std::ptrdiff_t>(m_RawUsed), m_Raw.end(), m_Raw.begin());
  m_Raw.resize(waiting + samples.size());
  for (size_t i = 0; i < samples.size(); ++i) m_Raw[waiting + i] = static_cast<float>(samples[i]) / kFullScale;
  const size_t groups = m_Raw.size() / kDecimation;
  m_RawUsed = groups * kDecimation;
  m_Band.resize(groups);
  if (groups > 0) firdecim_rrrf_execute_block(m_Decimator.get(), m_Raw.data(), static_cast<unsigned>(groups), m_Band.data());
  m_ToneBand.Process(m_Band);
  for (size_t g = 0; g < groups; ++g) {
    for (size_t k = 0; k < kDecimation; ++k) m_StepRaw += static_cast<double>(m_Raw[g * kDecimation + k]) * m_Raw[g * kDecimation + k];
    FeedBand(m_Band[g]);
  }
}

void CtcssDecoder::FeedBand(float x) {
  for (Watch& watch : m_Watches) {
    const float s0 = x + watch.coefficient * watch.s1 - watch.s2;
    watch.s2 = watch.s1;
    watch.s1 = s0;
  }
  m_StepBand += static_cast<double>(x) * x * kDecimation;  // as power per input sample
  m_SamplesFed += kDecimation;
  if (++m_StepAt == kBandStep) EndStep();
}

void CtcssDecoder::EndStep() {
  m_AbovePower[m_Steps % kShortSteps] = static_cast<float>(std::max(0.0, m_StepRaw - m_StepBand) / kStepSamples);
  m_StepRaw = m_StepBand = 0;
  m_StepAt = 0;
  ++m_Steps;
  for (Watch& watch : m_Watches) {
    // The Goertzel result is the step's spectrum at the tone with its phase
    // against the step's last sample; the clock puts it against sample 0.
    const std::complex<float> local = watch.s1 - watch.backStep * watch.s2;
    watch.steps[watch.next] = local * std::complex<float>(watch.clock);
    watch.next = (watch.next + 1) % kLongSteps;
    watch.clock *= watch.clockStep;
    watch.clock /= std::abs(watch.clock);
    watch.s1 = watch.s2 = 0;
  }
  const double before = m_Found;
  for (Watch& watch : m_Watches) Judge(watch);
  m_Found = 0;
  float strongest = kNoLevel;
  for (const Watch& watch : m_Watches)
    if (watch.found && watch.levelDbfs > strongest) {
      strongest = watch.levelDbfs;
      m_Found = watch.hz;
    }
  if ((before != 0) != (m_Found != 0) && m_OnEdge) m_OnEdge(m_Found != 0);
}

CtcssDecoder::Measure CtcssDecoder::Measured(const Watch& watch, int count) const {
  Measure measure;
  if (m_Steps < static_cast<uint64_t>(count)) return measure;
  const int first = (watch.next + kLongSteps - count) % kLongSteps;
  auto step = [&](int k) { return std::complex<double>(watch.steps[(first + k) % kLongSteps]); };
  // The frequency from how far the phase turns over 100 ms, averaged over
  // the whole span (a tone 0.5 % off turns 0.8 rad in that time: no doubt
  // which way).
  std::complex<double> turned;
  double power = 0;
  for (int k = 0; k < count; ++k) {
    if (k >= kTurnSteps) turned += step(k) * std::conj(step(k - kTurnSteps));
    power += std::norm(step(k));
  }
  measure.offsetHz = std::arg(turned) / (kTwoPi * kStepSeconds * kTurnSteps);
  // The steps added up at that frequency.
  const std::complex<double> turn = std::polar(1.0, -kTwoPi * measure.offsetHz * kStepSeconds);
  std::complex<double> sum, at(1.0);
  for (int k = 0; k < count; ++k) {
    sum += step(k) * at;
    at *= turn;
  }
  const double amplitude = 2.0 * std::abs(sum) / (count * kBandStep);
  measure.levelDbfs = AmplitudeToDbfs(static_cast<float>(amplitude));
  measure.coherence = power > 0 ? static_cast<float>(std::norm(sum) / (count * power)) : 0.0f;
  return measure;
}

void CtcssDecoder::Judge(Watch& watch) {
  const Measure recent = Measured(watch, kShortSteps);
  watch.levelDbfs = recent.levelDbfs;
  const bool stillThere = std::fabs(recent.offsetHz) < watch.holdBand && recent.levelDbfs > kFloorDbfs;

  if (watch.found) {
    // A voice over the tone can shake the last 200 ms; the last 800 ms then
    // vouch for it, as long as the last 200 ms have not fallen away.
    const Measure longer = Measured(watch, kLongSteps);
    const bool heldLonger = std::fabs(longer.offsetHz) < watch.holdBand &&
                            longer.levelDbfs > watch.foundDbfs - kHoldDropDb &&
                            recent.levelDbfs > watch.foundDbfs - kFallenDb;
    const bool holds = (stillThere && recent.levelDbfs > watch.foundDbfs - kHoldDropDb) || heldLonger;
    watch.misses = holds ? 0 : watch.misses + 1;
    if (watch.misses >= kMissesToLose) {
      watch.found = false;
      watch.shortRun = watch.longRun = 0;
    }
    return;
  }

  float above = 0;
  for (float power : m_AbovePower) above += power;
  above /= kShortSteps;
  const float tonePower = std::pow(DbfsToAmplitude(recent.levelDbfs), 2.0f) / 2.0f;
  const bool clear = tonePower > above * std::pow(10.0f, kAboveBandDb / 10.0f);
  const bool shortFinds = std::fabs(recent.offsetHz) < watch.band && recent.levelDbfs > kFloorDbfs &&
                          recent.coherence > kShortCoherence && clear;

  // Under a voice the frequency comes from the longer measure; the last
  // 200 ms must still hold the tone.
  const Measure longer = Measured(watch, kLongSteps);
  const bool longFinds = std::fabs(longer.offsetHz) < watch.band && longer.levelDbfs > kFloorDbfs &&
                         longer.coherence > kLongCoherence && stillThere &&
                         recent.levelDbfs > longer.levelDbfs - kRecentDropDb;

  watch.shortRun = shortFinds ? watch.shortRun + 1 : 0;
  watch.longRun = longFinds ? watch.longRun + 1 : 0;
  if (watch.shortRun >= kRunToFind || watch.longRun >= kRunToFind) {
    watch.found = true;
    watch.misses = 0;
    watch.foundDbfs = watch.shortRun >= kRunToFind ? recent.levelDbfs : longer.levelDbfs;
  }
}

}  // namespace olvek
