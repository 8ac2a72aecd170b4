#include "audio/CtcssDecoder.h"

#include <complex>
#include <liquid/liquid.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <stdexcept>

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

CtcssDecoder::CtcssDecoder(double toneHz)
    : m_Taps(2 * kDecimation * kDecimatorDelay + 1), m_ToneBand(ToneBandLowPass(kBandRate)) {
  if (liquid_firdes_kaiser(static_cast<unsigned>(m_Taps.size()), 0.5f / kDecimation, 60.0f, 0.0f, m_Taps.data()) !=
      LIQUID_OK)
    throw std::invalid_argument("decimator design failed");
  // The filter has the gain of its factor; the levels are the input's.
  for (float& tap : m_Taps) tap /= kDecimation;
  m_Raw.assign(m_Taps.size() - 1, 0.0f);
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

namespace {

// Eight sums side by side: one running sum waits on itself at every sample.
float SumOfSquares(const float* samples, size_t count) {
  std::array<float, 8> sums{};
  size_t i = 0;
  for (; i + sums.size() <= count; i += sums.size())
    for (size_t k = 0; k < sums.size(); ++k) sums[k] += samples[i + k] * samples[i + k];
  for (; i < count; ++i) sums[0] += samples[i] * samples[i];
  return std::accumulate(sums.begin(), sums.end(), 0.0f);
}

}  // namespace

void CtcssDecoder::Feed(std::span<const int16_t> samples) {
  const size_t kept = m_Raw.size();
  m_Raw.resize(kept + samples.size());
  std::transform(samples.begin(), samples.end(), m_Raw.begin() + static_cast<std::ptrdiff_t>(kept),
                 [](int16_t sample) { return static_cast<float>(sample) / kFullScale; });
  // Whole groups of kDecimation go down to the band rate; a part group
  // waits for the next call.
  const size_t history = m_Taps.size() - 1;
  const size_t groups = (m_Raw.size() - history) / kDecimation;
  if (groups == 0) return;
  Decimate(groups);
  m_ToneBand.Process(m_Band);
  for (size_t first = 0; first < groups;) {
    const size_t count = std::min(groups - first, static_cast<size_t>(kBandStep - m_StepAt));
    m_StepRaw += SumOfSquares(&m_Raw[history + first * kDecimation], count * kDecimation);
    FeedBand(first, count);
    first += count;
  }
  m_Raw.erase(m_Raw.begin(), m_Raw.begin() + static_cast<std::ptrdiff_t>(groups * kDecimation));
}

void CtcssDecoder::Decimate(size_t groups) {
  // Band sample g is the filter over the input up to the first sample of
  // its group: the sum over k of tap k times m_Raw[history + g * kDecimation
  // - k]. Input q = history - k lies in phase q % kDecimation at
  // q / kDecimation + g, so each tap adds one phase, shifted, to every band
  // sample at once.
  const size_t history = m_Taps.size() - 1;
  const size_t span = groups + history / kDecimation;
  m_Phases.resize(kDecimation * span);
  for (size_t phase = 0; phase < kDecimation; ++phase)
    for (size_t t = 0; t < span; ++t) m_Phases[phase * span + t] = m_Raw[phase + t * kDecimation];
  m_Band.assign(groups, 0.0f);
  float* band = m_Band.data();
  for (size_t q = 0; q <= history; ++q) {
    const float tap = m_Taps[history - q];
    const float* input = &m_Phases[(q % kDecimation) * span + q / kDecimation];
    for (size_t g = 0; g < groups; ++g) band[g] += tap * input[g];
  }
}

void CtcssDecoder::FeedBand(size_t first, size_t count) {
  const float* band = &m_Band[first];
  for (Watch& watch : m_Watches) {
    float s1 = watch.s1, s2 = watch.s2;
    for (size_t i = 0; i < count; ++i) {
      const float s0 = band[i] + watch.coefficient * s1 - s2;
      s2 = s1;
      s1 = s0;
    }
    watch.s1 = s1;
    watch.s2 = s2;
  }
  m_StepBand += static_cast<double>(SumOfSquares(band, count)) * kDecimation;  // as power per input sample
  m_SamplesFed += count * kDecimation;
  m_StepAt += static_cast<int>(count);
  if (m_StepAt == kBandStep) EndStep();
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
    Push(watch, local * std::complex<float>(watch.clock));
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

void CtcssDecoder::Push(Watch& watch, std::complex<float> step) {
  auto at = [&](int back) {  // the step `back` steps before the newest, which goes in at `next`
    return std::complex<double>(watch.steps[(watch.next + kLongSteps - back) % kLongSteps]);
  };
  const std::complex<double> newest(step);
  const std::array<int, 2> spans{kShortSteps, kLongSteps};
  for (size_t w = 0; w < spans.size(); ++w) {
    // The step leaving the span, and the pair of steps leaving the turn's sum.
    const std::complex<double> leaving = at(spans[w]);
    watch.power[w] += std::norm(newest) - std::norm(leaving);
    watch.turned[w] += newest * std::conj(at(kTurnSteps)) - at(spans[w] - kTurnSteps) * std::conj(leaving);
  }
  watch.steps[watch.next] = step;
  watch.next = (watch.next + 1) % kLongSteps;
  if (watch.next != 0) return;
  // Once round, the sums afresh, so that rounding cannot creep.
  for (size_t w = 0; w < spans.size(); ++w) {
    watch.power[w] = 0;
    watch.turned[w] = 0;
    for (int k = 0; k < spans[w]; ++k) {
      const std::complex<double> later(watch.steps[kLongSteps - spans[w] + k]);
      watch.power[w] += std::norm(later);
      if (k >= kTurnSteps) watch.turned[w] += later * std::conj(std::complex<double>(watch.steps[kLongSteps - spans[w] + k - kTurnSteps]));
    }
  }
}

CtcssDecoder::Measure CtcssDecoder::Measured(const Watch& watch, int count) const {
  Measure measure;
  if (m_Steps < static_cast<uint64_t>(count)) return measure;
  const size_t span = count == kShortSteps ? 0 : 1;
  // The frequency from how far the phase turns over 100 ms, averaged over
  // the whole span (a tone 0.5 % off turns 0.8 rad in that time: no doubt
  // which way).
  measure.offsetHz = std::arg(watch.turned[span]) / (kTwoPi * kStepSeconds * kTurnSteps);
  // The steps added up at that frequency, sum of step k times turn^k, by
  // Horner's rule from the newest (plain products: these values are never
  // infinite, so the library's checks for that are not needed).
  const double turnRe = std::cos(-kTwoPi * measure.offsetHz * kStepSeconds);
  const double turnIm = std::sin(-kTwoPi * measure.offsetHz * kStepSeconds);
  double re = 0, im = 0;
  auto add = [&](std::complex<float> step) {
    const double nextRe = re * turnRe - im * turnIm + step.real();
    im = re * turnIm + im * turnRe + step.imag();
    re = nextRe;
  };
  // The span lies in the ring's start up to `next` and, before that, its end.
  const int wrapped = std::max(0, count - watch.next);
  for (int k = watch.next - 1; k >= watch.next - (count - wrapped); --k) add(watch.steps[k]);
  for (int k = kLongSteps - 1; k >= kLongSteps - wrapped; --k) add(watch.steps[k]);
  const double sumNorm = re * re + im * im;
  const double amplitude = 2.0 * std::sqrt(sumNorm) / (count * kBandStep);
  measure.levelDbfs = AmplitudeToDbfs(static_cast<float>(amplitude));
  const double power = watch.power[span];
  measure.coherence = power > 0 ? static_cast<float>(sumNorm / (count * power)) : 0.0f;
  return measure;
}

void CtcssDecoder::Judge(Watch& watch) {
  const Measure recent = Measured(watch, kShortSteps);
  watch.levelDbfs = recent.levelDbfs;
  const bool stillThere = std::fabs(recent.offsetHz) < watch.holdBand && recent.levelDbfs > kFloorDbfs;

  if (watch.found) {
    // A voice over the tone can shake the last 200 ms; the last 800 ms then
    // vouch for it, as long as the last 200 ms have not fallen away.
    // The longer measure only when the recent one does not hold it: a
    // steady tone then costs one measure a step.
    auto heldLonger = [&] {
      const Measure longer = Measured(watch, kLongSteps);
      return std::fabs(longer.offsetHz) < watch.holdBand && longer.levelDbfs > watch.foundDbfs - kHoldDropDb &&
             recent.levelDbfs > watch.foundDbfs - kFallenDb;
    };
    const bool holds = (stillThere && recent.levelDbfs > watch.foundDbfs - kHoldDropDb) || heldLonger();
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
