// The conditioning stages between the sound card and the codec, one chain
// per direction, and the settings that choose them (all off by default:
// the audio then passes untouched, sample for sample).
//
// Receive: the high-pass filter and the de-emphasis, before the silence
// check, so that a sub-audible tone does not count as voice; the level
// control last, on what goes to the room. (The tone squelch hears the
// audio before all of this.)
// Transmit: pre-emphasis, the peak limiter, then the sub-audible tone under
// it all; the limit holds for the sum, tone included.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "audio/IirFilter.h"
#include "audio/LevelControl.h"
#include "audio/PeakLimiter.h"
#include "audio/ToneGenerator.h"

namespace olvek {

struct RxConditioningSettings {
  bool highPass = false;     // RxHighPass
  bool deemphasis = false;   // RxDeemphasis
  bool levelControl = false; // RxAgc

  bool operator==(const RxConditioningSettings&) const = default;
};

struct TxConditioningSettings {
  static constexpr int kDefaultToneLevelDbfs = -20;
  // What the limit and the tone's level may be, in dBFS: a ceiling lower
  // than this leaves no voice; a tone louder than this is no longer under
  // the voice, and one at full scale would over-deviate by itself.
  static constexpr int kLowestLimitDbfs = -30;
  static constexpr int kLowestToneLevelDbfs = -60;
  static constexpr int kHighestToneLevelDbfs = -1;

  bool preemphasis = false;  // TxPreemphasis
  int limitDbfs = 0;         // TxLimit: the peak ceiling, 0 (or above) off
  double toneHz = 0;         // TxCtcssHz: the tone sent, 0 none
  int toneLevelDbfs = kDefaultToneLevelDbfs;  // TxCtcssLevel

  bool operator==(const TxConditioningSettings&) const = default;
};

class RxConditioning {
 public:
  explicit RxConditioning(const RxConditioningSettings& settings = {});

  // The audio as it comes (the tone decoder's), then the filters, in place.
  void Filter(std::span<int16_t> samples);
  // The level control on audio going to the room (`gateOpen`) or not.
  void Level(std::span<int16_t> samples, bool gateOpen);

  const RxConditioningSettings& Settings() const { return m_Settings; }

 private:
  RxConditioningSettings m_Settings;
  std::optional<IirFilter> m_Filters;  // the high-pass and de-emphasis, as chosen
  std::optional<LevelControl> m_LevelControl;
  std::vector<float> m_Work;
};

class TxConditioning {
 public:
  // A limit or a tone level outside what the settings allow is held to it.
  TxConditioning(const TxConditioningSettings& settings, int rate);

  // In place, every buffer that goes to the transmitter in the order it goes.
  void Process(std::span<int16_t> samples);
  bool Active() const;

 private:
  std::optional<IirFilter> m_Preemphasis;
  std::optional<PeakLimiter> m_Limiter;
  std::optional<ToneGenerator> m_Tone;
  std::vector<float> m_Work;
};

}  // namespace olvek
