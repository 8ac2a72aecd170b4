// The conditioning stages measured from outside: sines through the filters,
// steps and bursts through the limiters, levels through the level control.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "audio/Conditioning.h"
#include "audio/CtcssTones.h"
#include "audio/LevelControl.h"
#include "audio/PeakLimiter.h"
#include "Signals.h"

namespace olvek {
namespace {

using test::FromInt;
using test::LevelDbfs;
using test::Sine;
using test::ToInt;

constexpr int kRate = 8000;

// The gain in dB of a receive chain at `hz`: a sine at -20 dBFS (room for
// the de-emphasis' lift) through it in 120 ms packets, measured once the
// filters have settled.
float RxGainDb(const RxConditioningSettings& settings, double hz) {
  RxConditioning chain(settings);
  auto samples = ToInt(Sine(hz, -20, 1.5));
  test::InPackets(std::span(samples), 960, [&](std::span<int16_t> packet) { chain.Filter(packet); });
  return LevelDbfs(FromInt(samples), kRate / 2) + 20;
}

float TxGainDb(const TxConditioningSettings& settings, double hz, int rate) {
  TxConditioning chain(settings, rate);
  auto samples = ToInt(Sine(hz, -26, 1.5, rate));
  const size_t packet = static_cast<size_t>(rate) * 960 / 8000;
  test::InPackets(std::span(samples), packet, [&](std::span<int16_t> piece) { chain.Process(piece); });
  return LevelDbfs(FromInt(samples), static_cast<size_t>(rate / 2)) + 26;
}

TEST(ConditioningTest, EverythingOffLeavesEverySampleAsItWas) {
  auto samples = ToInt(test::Noise(-3, 0.5));
  const auto original = samples;
  RxConditioning rx;
  rx.Filter(samples);
  rx.Level(samples, true);
  TxConditioning tx({}, kRate);
  tx.Process(samples);
  EXPECT_EQ(samples, original);
  EXPECT_FALSE(tx.Active());
}

TEST(ConditioningTest, HighPassTakesEveryStandardToneDownAndLeavesVoiceFlat) {
  RxConditioningSettings highPass;
  highPass.highPass = true;
  for (double tone : StandardCtcssTones()) EXPECT_LE(RxGainDb(highPass, tone), -30) << tone << " Hz";
  for (double hz : {400.0, 1000.0, 3000.0}) EXPECT_NEAR(RxGainDb(highPass, hz), 0, 1) << hz << " Hz";

  // De-emphasis lifts the low tones against 1 kHz; with both on the tone
  // still stays 30 dB under the voice.
  RxConditioningSettings both = highPass;
  both.deemphasis = true;
  const float voice = RxGainDb(both, 1000);
  for (double tone : {67.0, 150.0, 254.1}) EXPECT_LE(RxGainDb(both, tone) - voice, -30) << tone << " Hz";
}

// 6 dB per octave from 300 Hz, unity at 1 kHz: the first-order curve.
float EmphasisCurveDb(double hz) { return static_cast<float>(10 * std::log10((1 + 1000.0 * 1000 / 9e4) / (1 + hz * hz / 9e4))); }

TEST(ConditioningTest, DeemphasisAndPreemphasisFollowSixDbPerOctave) {
  RxConditioningSettings de;
  de.deemphasis = true;
  TxConditioningSettings pre;
  pre.preemphasis = true;
  for (double hz : {300.0, 600.0, 1000.0, 1500.0, 2000.0, 3000.0}) {
    EXPECT_NEAR(RxGainDb(de, hz), EmphasisCurveDb(hz), 0.5) << hz << " Hz";
    for (int rate : {8000, 11025, 22050})
      EXPECT_NEAR(TxGainDb(pre, hz, rate), -EmphasisCurveDb(hz), 0.5) << hz << " Hz at " << rate;
  }
  // An octave high in the voice band is 6 dB.
  EXPECT_NEAR(RxGainDb(de, 1500) - RxGainDb(de, 3000), 6, 0.6);
  EXPECT_NEAR(TxGainDb(pre, 3000, 8000) - TxGainDb(pre, 1500, 8000), 6, 0.6);
}

// The most a sample of `out` goes past the ceiling (negative: under it).
float Overshoot(const std::vector<float>& out, float ceiling) {
  float most = 0;
  for (float x : out) most = std::max(most, std::fabs(x));
  return most - ceiling;
}

TEST(ConditioningTest, PeakLimiterHoldsStepsAndBurstsUnderItsCeilingWithoutAClick) {
  const float ceiling = DbfsToAmplitude(-6);
  struct Case {
    const char* name;
    std::vector<float> input;
  };
  auto step = Sine(1000, -30, 0.5);
  step.resize(8000, 0.0f);
  for (size_t i = 4000; i < step.size(); ++i) step[i] = 1.0f;  // straight from quiet to full scale
  auto bursts = Sine(700, -20, 2);
  for (size_t at = 1000; at < bursts.size(); at += 3000) test::MixIn(bursts, Sine(2400, 0, 0.05), at);
  auto speechy = test::Noise(3, 2);  // peaks far past full scale
  for (const Case& c : {Case{"step", step}, Case{"bursts", bursts}, Case{"loud noise", speechy}}) {
    PeakLimiter limiter(ceiling, kRate);
    auto out = c.input;
    limiter.Process(out);
    EXPECT_LE(Overshoot(out, ceiling), 1e-6f) << c.name;
  }

  // On a step from quiet to loud the gain ramps down over the look-ahead,
  // never in one jump, and is down before the loud part comes out; quiet
  // input passes unchanged, only later.
  PeakLimiter limiter(ceiling, kRate);
  std::vector<float> in(400, 0.1f);
  in.resize(800, 1.0f);
  auto out = in;
  limiter.Process(out);
  const size_t delay = limiter.DelaySamples();
  EXPECT_FLOAT_EQ(out[delay + 10], 0.1f);
  float largestStep = 0;
  for (size_t i = delay + 1; i < out.size(); ++i)
    largestStep = std::max(largestStep, std::fabs(out[i] / in[i - delay] - out[i - 1] / in[i - 1 - delay]));
  EXPECT_LE(largestStep, (1 - ceiling) / static_cast<float>(delay + 1) * 1.01f);
  EXPECT_LE(Overshoot(out, ceiling), 1e-6f);
  EXPECT_NEAR(out.back(), ceiling, 1e-6f);
}

TEST(ConditioningTest, TransmitLimitHoldsRoomAudioAndTheToneUnderIt) {
  for (int rate : {8000, 22050}) {
    TxConditioningSettings settings;
    settings.limitDbfs = -1;
    settings.preemphasis = true;  // lifts the highs past full scale before the limiter
    settings.toneHz = 100;
    TxConditioning chain(settings, rate);
    auto loud = test::Noise(0, 2, rate);
    test::MixIn(loud, Sine(2500, 0, 2, rate));
    auto samples = ToInt(loud);
    chain.Process(samples);
    const int16_t most = *std::max_element(samples.begin(), samples.end(), [](int16_t a, int16_t b) {
      return std::abs(a) < std::abs(b);
    });
    EXPECT_LE(std::abs(most), std::lround(DbfsToAmplitude(-1) * kFullScale)) << rate;
    EXPECT_GT(std::abs(most), std::lround(DbfsToAmplitude(-2) * kFullScale)) << rate;  // the limit, not far under
  }
}

TEST(ConditioningTest, TransmitToneIsAtItsFrequencyAndLevel) {
  for (int rate : {8000, 11025, 22050}) {
    for (auto [hz, level] : {std::pair{88.5, -20}, std::pair{254.1, -30}}) {
      TxConditioningSettings settings;
      settings.toneHz = hz;
      settings.toneLevelDbfs = level;
      TxConditioning chain(settings, rate);
      // Silence in packets, as the output sends between room audio.
      std::vector<int16_t> sent;
      const size_t packet = static_cast<size_t>(rate) * 960 / 8000;
      for (int k = 0; k < 84; ++k) {  // about 10 s
        std::vector<int16_t> silence(packet, 0);
        chain.Process(silence);
        sent.insert(sent.end(), silence.begin(), silence.end());
      }
      const auto x = FromInt(sent);
      EXPECT_NEAR(LevelDbfs(x), level, 0.2) << hz << " Hz at " << rate;
      int rises = 0;  // upward zero crossings: one a cycle
      for (size_t i = 1; i < x.size(); ++i) rises += x[i - 1] < 0 && x[i] >= 0;
      const double seconds = static_cast<double>(x.size()) / rate;
      EXPECT_NEAR(rises / seconds, hz, 0.2) << hz << " Hz at " << rate;
    }
  }
}

// The level control fed a 1 kHz sine in packets for `seconds`; the level
// it leaves the last second at.
float SettledLevel(LevelControl& control, float inputDbfs, double seconds, bool gateOpen) {
  auto x = Sine(1000, inputDbfs, seconds);
  test::InPackets(std::span(x), 960, [&](std::span<float> packet) { control.Process(packet, gateOpen); });
  return LevelDbfs(x, x.size() - kRate);
}

TEST(ConditioningTest, LevelControlBringsStationsThirtyDbApartToOneLevel) {
  for (float input : {-3.0f, -33.0f}) {
    LevelControl control(kRate);
    EXPECT_NEAR(SettledLevel(control, input, 12, true), LevelControl::kTargetDbfs, 1) << input << " dBFS";
  }
}

TEST(ConditioningTest, LevelControlHoldsItsGainWhileTheGateIsClosedOrTheAudioIsNoise) {
  LevelControl control(kRate);
  ASSERT_NEAR(control.GainDb(), 0, 0.01);
  // Quiet audio behind a closed squelch, and a pause under the noise floor
  // with it open: the gain stays where it was.
  EXPECT_NEAR(SettledLevel(control, -40, 10, false), -40, 0.1);
  EXPECT_NEAR(SettledLevel(control, -55, 10, true), -55, 0.1);
  EXPECT_NEAR(control.GainDb(), 0, 0.01);

  // A weak station raises it; its gain is kept over the pause after it.
  SettledLevel(control, -33, 12, true);
  const float gain = control.GainDb();
  EXPECT_NEAR(gain, 15, 1.5);
  SettledLevel(control, -40, 5, false);
  EXPECT_FLOAT_EQ(control.GainDb(), gain);

  // A loud one right after it is held under -1 dBFS while the gain comes down.
  auto loud = Sine(1000, 0, 1);
  control.Process(loud, true);
  EXPECT_LE(Overshoot(loud, DbfsToAmplitude(LevelControl::kCeilingDbfs)), 1e-6f);
}

}  // namespace
}  // namespace olvek
