// The tone squelch's decoder against tones, voices and noise, timed by the
// samples it has been fed.
#include <gtest/gtest.h>

#include <cmath>

#include "audio/CtcssDecoder.h"
#include "audio/CtcssTones.h"
#include "Signals.h"

namespace olvek {
namespace {

using test::Sine;

struct Edge {
  bool found;
  double seconds;
};

// Feeds `x` in packets of `size` samples; every edge with the time it was
// reported.
std::vector<Edge> DecodeIn(size_t size, CtcssDecoder& decoder, const std::vector<float>& x) {
  std::vector<Edge> edges;
  decoder.SetEdgeHandler([&](bool found) {
    edges.push_back({found, static_cast<double>(decoder.SamplesFed()) / CtcssDecoder::kRate});
  });
  const auto samples = test::ToInt(x);
  test::InPackets(std::span(samples), size, [&](std::span<const int16_t> packet) { decoder.Feed(packet); });
  return edges;
}

// In 120 ms packets.
std::vector<Edge> Decode(CtcssDecoder& decoder, const std::vector<float>& x) { return DecodeIn(960, decoder, x); }

// Silence, then the tone from `start` to `end` seconds, then silence.
std::vector<float> Burst(double hz, float dbfs, double start, double end, double length) {
  std::vector<float> x(static_cast<size_t>(length * 8000), 0.0f);
  test::MixIn(x, Sine(hz, dbfs, end - start), static_cast<size_t>(start * 8000));
  return x;
}

TEST(CtcssDecoderTest, EveryStandardToneOpensItsOwnSquelchAndNotItsNeighbours) {
  const auto tones = StandardCtcssTones();
  for (size_t i = 0; i < tones.size(); ++i) {
    const auto x = Burst(tones[i], -26, 0, 1.2, 1.2);
    CtcssDecoder own(tones[i]);
    Decode(own, x);
    EXPECT_EQ(own.Tone(), tones[i]);
    CtcssDecoder any;
    Decode(any, x);
    EXPECT_EQ(any.Tone(), tones[i]);
    for (size_t n : {i - 1, i + 1}) {
      if (n >= tones.size()) continue;
      CtcssDecoder neighbour(tones[n]);
      EXPECT_TRUE(Decode(neighbour, x).empty()) << tones[n] << " Hz opened on " << tones[i] << " Hz";
      // Nor on a tone 0.5 % off toward it.
      CtcssDecoder near(tones[n]);
      const double toward = tones[i] * (n > i ? 1.005 : 0.995);
      EXPECT_TRUE(Decode(near, Burst(toward, -26, 0, 1.2, 1.2)).empty())
          << tones[n] << " Hz opened on " << toward << " Hz";
    }
  }
}

// A sound card hands over what it has: the packet's size, even a part of
// a decimation group or of a step, changes neither what is found nor when.
TEST(CtcssDecoderTest, FindsTheSameWhateverThePacketSize) {
  auto x = Burst(88.5, -26, 0.3, 1.4, 2.0);
  test::MixIn(x, Sine(1000, -20, 2.0));
  CtcssDecoder whole(88.5);
  const auto expected = DecodeIn(960, whole, x);
  ASSERT_EQ(expected.size(), 2u);
  for (size_t size : {1u, 3u, 37u, 333u, 1000u}) {
    CtcssDecoder decoder(88.5);
    const auto edges = DecodeIn(size, decoder, x);
    ASSERT_EQ(edges.size(), expected.size()) << size;
    for (size_t i = 0; i < edges.size(); ++i) {
      EXPECT_EQ(edges[i].found, expected[i].found) << size;
      // An edge is told at the end of the packet that holds its step.
      EXPECT_NEAR(edges[i].seconds, expected[i].seconds, 1.0 / CtcssDecoder::kRate) << size;
    }
    EXPECT_EQ(decoder.SamplesFed(), whole.SamplesFed()) << size;
  }
}

TEST(CtcssDecoderTest, OpensWithin250MsOnATone5PerMilleOffAtAnyUsefulLevel) {
  for (double tone : {67.0, 100.0, 162.2, 203.5, 254.1}) {
    for (double off : {-0.005, 0.005}) {
      for (float level : {-10.0f, -45.0f}) {
        CtcssDecoder decoder(tone);
        const auto edges = Decode(decoder, Burst(tone * (1 + off), level, 0.3, 1.5, 1.5));
        ASSERT_FALSE(edges.empty()) << tone << " Hz " << off * 100 << " % at " << level;
        EXPECT_TRUE(edges[0].found);
        EXPECT_LE(edges[0].seconds - 0.3, 0.25) << tone << " Hz " << off * 100 << " % at " << level;
        EXPECT_NEAR(decoder.LevelDbfs(), level, 0.5);
      }
    }
  }
}

TEST(CtcssDecoderTest, OpensAndClosesWithin250MsOfTheToneInQuietAndInNoise) {
  for (double tone : {71.9, 254.1}) {
    for (float noise : {-200.0f, -40.0f}) {
      auto x = Burst(tone, -30, 0.5, 2.5, 3.5);
      if (noise > -200) test::MixIn(x, test::Noise(noise, 3.5));
      CtcssDecoder decoder(tone);
      const auto edges = Decode(decoder, x);
      ASSERT_EQ(edges.size(), 2u) << tone << " Hz, noise " << noise;
      EXPECT_TRUE(edges[0].found);
      EXPECT_GT(edges[0].seconds, 0.5);
      EXPECT_LE(edges[0].seconds, 0.75);
      EXPECT_FALSE(edges[1].found);
      EXPECT_GT(edges[1].seconds, 2.5);
      EXPECT_LE(edges[1].seconds, 2.75);
      EXPECT_FALSE(decoder.Found());
    }
  }
}

class CtcssSpeechTest : public ::testing::Test {
 protected:
  std::vector<float> Speech(const std::string& voice, int pitch, float dbfs, bool asTransmitted = false) {
    auto speech = test::Speech(m_Temp, voice, pitch, dbfs, asTransmitted);
    if (speech.empty()) ADD_FAILURE() << "espeak-ng and sox are needed (scripts/setup installs them)";
    return speech;
  }
  test::TempDir m_Temp{"ctcss-speech"};
};

TEST_F(CtcssSpeechTest, NoToneIsFoundInSpeechOrNoise) {
  // Low male voices put their pitch and its harmonics all over the tone
  // band; high ones put their pitch at its top.
  for (const char* voice : {"en-us", "en-gb"}) {
    for (int pitch : {0, 30, 60, 99}) {
      auto x = Speech(voice, pitch, -12);
      test::MixIn(x, test::Noise(-45, static_cast<double>(x.size()) / 8000, 8000, pitch + 1));
      CtcssDecoder any;
      const auto edges = Decode(any, x);
      EXPECT_TRUE(edges.empty()) << voice << " pitch " << pitch << ": found at " << edges.front().seconds << " s";
    }
  }
  for (float noise : {-6.0f, -30.0f}) {
    CtcssDecoder any;
    EXPECT_TRUE(Decode(any, test::Noise(noise, 20)).empty()) << noise << " dBFS noise";
  }
}

TEST_F(CtcssSpeechTest, FindsAToneFifteenToTwentyDbUnderAVoiceAndHoldsIt) {
  // The voice as a radio sends it (300 to 3000 Hz), the tone under it from
  // the first syllable on, 0.5 % off; the top tones lie closest to the voice.
  struct Case {
    int pitch;
    double tone;
    float under;
    double off;
  };
  for (int pitch : {0, 99}) {
    const auto voice = Speech("en-us", pitch, -12, true);
    for (const Case& c : {Case{pitch, 88.5, 20, 1.005}, Case{pitch, 162.2, 15, 0.995}, Case{pitch, 203.5, 20, 0.995},
                          Case{pitch, 254.1, 15, 1.005}}) {
      auto x = voice;
      test::MixIn(x, Sine(c.tone * c.off, -12 - c.under, static_cast<double>(x.size()) / 8000));
      CtcssDecoder decoder(c.tone);
      const auto edges = Decode(decoder, x);
      ASSERT_EQ(edges.size(), 1u) << c.tone << " Hz " << c.under << " dB under pitch " << c.pitch;
      EXPECT_LE(edges[0].seconds, 1.0);
      EXPECT_NEAR(decoder.LevelDbfs(), -12 - c.under, 2);
    }
  }
}

}  // namespace
}  // namespace olvek
