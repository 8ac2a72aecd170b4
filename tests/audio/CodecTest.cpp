#include <gtest/gtest.h>

#include <gsm/gsm.h>

#include <cmath>

#include "audio/Codec.h"
#include "audio/SoundPacket.h"

namespace olvek {
namespace {

std::vector<int16_t> Sine(size_t n, float frequency, float amplitude, int rate = 8000) {
  std::vector<int16_t> out(n);
  for (size_t i = 0; i < n; ++i)
    out[i] = static_cast<int16_t>(amplitude * std::sin(6.2831853f * frequency * static_cast<float>(i) / rate));
  return out;
}

// libgsm called directly, one state for the six frames, as the oracle for
// the payload layout and the level convention.
SoundPayload ReferenceEncode(const std::vector<int16_t>& samples) {
  SoundPayload payload{};
  gsm state = gsm_create();
  for (int k = 0; k < 6; ++k) {
    gsm_signal block[160];
    for (int i = 0; i < 160; ++i) block[i] = static_cast<gsm_signal>(samples[k * 160 + i] / 8);
    gsm_encode(state, block, payload.data() + 33 * k);
  }
  gsm_destroy(state);
  return payload;
}

TEST(CodecTest, PayloadIsSixFramesFromAFreshStateWithSamplesDividedBy8) {
  const auto samples = Sine(960, 440.0f, 12000.0f);
  SoundPacket packet(samples);
  packet.Encode();
  EXPECT_EQ(packet.payload, ReferenceEncode(samples));
  for (int k = 0; k < 6; ++k) EXPECT_EQ(packet.payload[33 * k] >> 4, 0xD) << "frame " << k;

  // Another packet in between changes nothing: no state carries over.
  SoundPacket other(Sine(960, 1000.0f, 20000.0f));
  other.Encode();
  SoundPacket again(samples);
  again.Encode();
  EXPECT_EQ(again.payload, packet.payload);
}

TEST(CodecTest, LevelConvention) {
  struct Case {
    int16_t captured;
    int16_t toCoder;
  };
  for (const auto& c : {Case{7, 0}, Case{-7, 0}, Case{8, 1}, Case{-15, -1}, Case{32767, 4095}, Case{-32768, -4096}})
    EXPECT_EQ(ToCoderLevel(c.captured), c.toCoder) << c.captured;
  EXPECT_EQ(FromCoderLevel(4096), -32768);  // wraps, no saturation
  EXPECT_EQ(FromCoderLevel(4095), 32760);
  EXPECT_EQ(FromCoderLevel(-4096), -32768);

  // Tiny samples code exactly like silence.
  std::vector<int16_t> tiny(960);
  for (size_t i = 0; i < tiny.size(); ++i) tiny[i] = i % 2 ? 7 : -7;
  SoundPacket a(tiny), b(std::vector<int16_t>(960, 0));
  a.Encode();
  b.Encode();
  EXPECT_EQ(a.payload, b.payload);
}

TEST(CodecTest, DecodeRestoresTheToneAndRejectsBadFrames) {
  SoundPacket sent(Sine(960, 500.0f, 10000.0f));
  sent.Encode();
  SoundPacket received(sent.payload);
  received.peak = 123;
  received.Decode();
  ASSERT_EQ(received.Count(), 960);
  EXPECT_EQ(received.peak, 0);
  // Lossy, but the level comes back near the original (after the coder's
  // start-up in the first frame).
  double sumSquares = 0;
  for (int i = 320; i < 960; ++i) sumSquares += double(received.samples[i]) * received.samples[i];
  const double rms = std::sqrt(sumSquares / 640);
  EXPECT_GT(rms, 10000 / std::sqrt(2.0) * 0.5);
  EXPECT_LT(rms, 10000 / std::sqrt(2.0) * 2.0);

  SoundPayload bad{};  // first nibble not 0xD: the coder rejects every frame
  SoundPacket rejected(bad);
  rejected.samples.assign(960, 99);
  rejected.Decode();
  EXPECT_EQ(rejected.samples, std::vector<int16_t>(960, 0));
}

TEST(SoundPacketTest, SilenceCheckAndSilentPackets) {
  struct Case {
    std::vector<int16_t> samples;
    int32_t threshold;
    bool silentBefore;
    int32_t peak;
    bool silentAfter;
  };
  const std::vector<Case> cases = {
      {{-5, -30000, 0}, 1, false, 0, true},     // negative peaks do not count
      {{10, 500, -900}, 500, false, 500, true}, // peak equal to the threshold is silent
      {{10, 501, -900}, 500, true, 501, false},
      {{10, 30000}, 0, true, 30000, true},      // threshold 0 only measures
      {{10, 30000}, 0, false, 30000, false},
  };
  for (const auto& c : cases) {
    SoundPacket p(c.samples);
    p.silent = c.silentBefore;
    p.CheckSilence(c.threshold);
    EXPECT_EQ(p.peak, c.peak);
    EXPECT_EQ(p.silent, c.silentAfter);
  }

  // A silent packet is neither coded nor decoded, and keeps its payload bytes;
  // its message is the one-byte silence message.
  SoundPayload marked;
  marked.fill(0x5A);
  SoundPacket silent(marked);
  silent.samples.assign(960, 1234);
  silent.silent = true;
  silent.Encode();
  silent.Decode();
  EXPECT_EQ(silent.payload, marked);
  EXPECT_EQ(silent.samples[0], 1234);
  silent.ZeroIfSilent();
  EXPECT_EQ(silent.samples, std::vector<int16_t>(960, 0));

  SoundPacket marker(std::make_unique<MixInSound>());
  EXPECT_TRUE(marker.IsMarker());
  EXPECT_EQ(marker.Count(), 0);
}

TEST(SoundPacketTest, RateConversionLengthsAndValues) {
  std::vector<int16_t> ramp(960);
  for (int i = 0; i < 960; ++i) ramp[i] = static_cast<int16_t>(i * 30 - 14000);

  SoundPacket same(ramp);
  same.ConvertFrom8k(8000);
  same.ConvertTo8k(8000);
  EXPECT_EQ(same.samples, ramp);

  for (int rate : {11025, 22050}) {
    SoundPacket p(ramp);
    p.ConvertFrom8k(rate);
    ASSERT_EQ(p.Count(), rate * 960 / 8000) << rate;  // 1323, 2646
    // On a ramp every output lies on the line through its source position
    // (within rounding), and the positions past sample 959 repeat it.
    for (int i = 0; i < p.Count(); ++i) {
      const float pos = std::min(959.0f, (float(i) / rate) * 8000.0f);
      EXPECT_NEAR(p.samples[i], pos * 30 - 14000, 1.0) << rate << " at " << i;
    }
    p.ConvertTo8k(rate);
    ASSERT_EQ(p.Count(), 960);
    // The round trip is close everywhere but at the very end, where the
    // positions past sample 959 held its value.
    for (int i = 0; i < 959; ++i) EXPECT_NEAR(p.samples[i], ramp[i], 2) << rate << " back at " << i;
  }

  // Positions on a source sample copy it unchanged (22050 -> 8000 at i = 0,
  // 16000 -> 8000 everywhere).
  std::vector<int16_t> noise(1920);
  for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<int16_t>((i * 7919) % 65536 - 32768);
  SoundPacket halved(noise);
  halved.ConvertTo8k(16000);
  for (int i = 0; i < 960; ++i) ASSERT_EQ(halved.samples[i], noise[2 * i]);
}

TEST(SoundPacketTest, InterpolationRoundsHalfAwayFromZero) {
  struct Case {
    int16_t next;
    int16_t expected;
  };
  // At 4000 Hz output 1 lies half-way between source samples 0 and 1.
  for (const auto& c : {Case{1, 1}, Case{-1, -1}, Case{3, 2}, Case{-3, -2}, Case{2, 1}}) {
    std::vector<int16_t> samples(480, 0);
    samples[1] = c.next;
    SoundPacket p(samples);
    p.ConvertTo8k(4000);
    EXPECT_EQ(p.samples[1], c.expected) << c.next;
  }
}

}  // namespace
}  // namespace olvek
