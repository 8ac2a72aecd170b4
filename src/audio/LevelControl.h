// Brings weak and strong stations to one level for the room: a slow gain
// (liquid-dsp's automatic gain control) toward a speech level, then a fast
// limiter for the peaks the slow gain has not caught up with. The gain only
// moves while the gate is open (the squelch lets the station through) and
// the audio is above the noise floor, so silence and noise never raise it.
#pragma once

#include <memory>
#include <span>

#include "audio/PeakLimiter.h"

struct agc_rrrf_s;

namespace olvek {

class LevelControl {
 public:
  static constexpr float kTargetDbfs = -18.0f;  // speech, as RMS + 3 dB
  static constexpr float kCeilingDbfs = -1.0f;
  static constexpr float kMaxGainDb = 20.0f;
  static constexpr float kMinGainDb = -20.0f;
  // Below this (over 10 ms) the audio is a pause or noise: the gain holds.
  static constexpr float kFloorDbfs = -45.0f;
  // The slow gain's time constant, and how often it is worked out.
  static constexpr double kSettleSeconds = 1.0;
  static constexpr int kStepsPerSecond = 100;

  explicit LevelControl(int rate);
  LevelControl(LevelControl&&) noexcept;
  LevelControl& operator=(LevelControl&&) noexcept;
  ~LevelControl();

  // In place. With the gate closed the gain applied stays as it was.
  void Process(std::span<float> samples, bool gateOpen);
  // The gain applied at the end of the last block.
  float GainDb() const;

 private:
  float Gain() const;

  struct Destroy {
    void operator()(agc_rrrf_s* agc) const;
  };
  std::unique_ptr<agc_rrrf_s, Destroy> m_Agc;
  PeakLimiter m_Limiter;
  size_t m_StepSamples;  // the floor is judged and the gain worked out per step
  float m_Applied = 1.0f;
};

}  // namespace olvek
