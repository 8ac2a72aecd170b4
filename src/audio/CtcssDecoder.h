// Finds a sub-audible (CTCSS) tone in the receiver's audio at 8000 Hz,
// before any filter that would take it out. The tone band (up to 270 Hz)
// is measured at 2000 Hz; Goertzel filters measure each watched tone over
// 20 ms steps with their phase kept against one clock, so that the steps
// can be added up coherently: a tone holds its frequency and phase for as
// long as it is sent, a voice's pitch harmonic does not.
//
// A tone is found when, over the last 200 ms, nearly all of what its
// filter hears adds up coherently at a frequency nearer to it than to any
// other standard tone, and it is the strongest thing in the audio (a tone
// alone opens within about 220 ms); or when, over the last 800 ms, most of
// it does (a tone under a voice). It is lost when the last 200 ms no longer
// hold it near its level and frequency and the last 800 ms do not vouch for
// it either, or when the last 200 ms have fallen 10 dB (within 250 ms of its
// end). It reports raw edges; debouncing is the squelch stage's job.
#pragma once

#include <array>
#include <complex>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

#include "audio/IirFilter.h"

namespace olvek {

class CtcssDecoder {
 public:
  static constexpr int kRate = 8000;
  // The tone band is measured at a quarter of the rate: the same filters
  // for a quarter of the work.
  static constexpr int kDecimation = 4;
  static constexpr int kBandRate = kRate / kDecimation;
  static constexpr int kStepSamples = 160;  // 20 ms at kRate
  static constexpr int kShortSteps = 10;    // 200 ms
  static constexpr int kLongSteps = 40;     // 800 ms
  // Weaker tones are not looked for.
  static constexpr float kFloorDbfs = -50.0f;
  static constexpr float kNoLevel = -200.0f;

  // Watches one standard tone (a tone squelch), or every standard tone.
  explicit CtcssDecoder(double toneHz);
  CtcssDecoder();
  CtcssDecoder(CtcssDecoder&&) noexcept;
  CtcssDecoder& operator=(CtcssDecoder&&) noexcept;
  ~CtcssDecoder();

  using EdgeHandler = std::function<void(bool found)>;
  // Told at every change of whether a tone is found (in Feed).
  void SetEdgeHandler(EdgeHandler handler) { m_OnEdge = std::move(handler); }

  void Feed(std::span<const int16_t> samples);

  // The standard tone found now, or 0.
  double Tone() const { return m_Found; }
  bool Found() const { return m_Found != 0; }
  // The level of the tone found (over the last 200 ms); while none is,
  // the level measured at the one watched tone, or kNoLevel.
  float LevelDbfs() const;
  uint64_t SamplesFed() const { return m_SamplesFed; }

 private:
  // One tone's filter and what has been judged of it.
  struct Watch {
    explicit Watch(double toneHz);
    double hz;
    double band;      // how far off its frequency a tone is taken for it, Hz
    double holdBand;  // and, once found, still held
    float coefficient;
    float s1 = 0, s2 = 0;
    std::complex<float> backStep;  // e^-jw
    std::complex<double> clock;    // e^-jw(n) at the last sample of the step
    std::complex<double> clockStep;
    // The last kLongSteps steps' measures, oldest first from `next`.
    std::array<std::complex<float>, kLongSteps> steps{};
    int next = 0;
    // Kept up to date step by step over the last kShortSteps [0] and
    // kLongSteps [1] steps: the steps' power, and each step times the
    // conjugate of the one kTurnSteps before it (how the phase turns).
    std::array<double, 2> power{};
    std::array<std::complex<double>, 2> turned{};
    int shortRun = 0, longRun = 0, misses = 0;
    bool found = false;
    float foundDbfs = kNoLevel;  // its level when it was found
    float levelDbfs = kNoLevel;
  };
  // Over the last `count` steps: the level at the frequency measured, the
  // share of the power that adds up coherently there, and how far that
  // frequency lies from the watched tone.
  struct Measure {
    float levelDbfs = kNoLevel;
    float coherence = 0;
    double offsetHz = 0;
  };
  Measure Measured(const Watch& watch, int count) const;
  // Takes the step just ended into the watch's steps and running sums.
  static void Push(Watch& watch, std::complex<float> step);
  void EndStep();
  void Judge(Watch& watch);

  // Down to the band rate: m_Band gets `groups` samples from m_Raw.
  void Decimate(size_t groups);
  // `count` band samples of the step under way, from m_Band at `first`.
  void FeedBand(size_t first, size_t count);

  std::vector<Watch> m_Watches;
  // The decimator's low-pass, designed by liquid and run here over the
  // packet's phases: liquid's own decimator takes a call per sample.
  std::vector<float> m_Taps;
  IirFilter m_ToneBand;
  // The input, as fractions of full scale: the decimator's history (its
  // taps less one), then what waits for a whole kDecimation.
  std::vector<float> m_Raw;
  std::vector<float> m_Phases;  // m_Raw split by sample number modulo kDecimation
  std::vector<float> m_Band;
  // Power above the tone band in each of the last kShortSteps steps.
  std::array<float, kShortSteps> m_AbovePower{};
  double m_StepRaw = 0;
  double m_StepBand = 0;
  int m_StepAt = 0;
  uint64_t m_Steps = 0;
  uint64_t m_SamplesFed = 0;
  double m_Found = 0;
  EdgeHandler m_OnEdge;
};

}  // namespace olvek
