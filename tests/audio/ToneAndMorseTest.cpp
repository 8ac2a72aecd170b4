#include <gtest/gtest.h>


#include "audio/Morse.h"

namespace olvek {
namespace {

TEST(MakeToneTest, PhaseRoundingAndRamps) {
  MixInSound tone;
  tone.MakeTone(2000, 2, 12000, 0, 0);  // 4 samples per cycle
  ASSERT_EQ(tone.samples.size(), 16u);
  // Full amplitude from the first sample; negative values round toward zero
  // by half a step (h + 0.5 truncated).
  EXPECT_EQ(std::vector<int16_t>(tone.samples.begin(), tone.samples.begin() + 4),
            (std::vector<int16_t>{0, 12000, 0, -11999}));

  MixInSound ramped;
  ramped.MakeTone(2000, 4, 12000, 1, 1);  // 8-sample ramps at both ends of 32
  EXPECT_EQ(ramped.samples[1], 1500);   // 1/8 of the way up
  EXPECT_EQ(ramped.samples[5], 7500);   // 5/8
  EXPECT_EQ(ramped.samples[9], 12000);
  EXPECT_EQ(ramped.samples[29], 3 * 12000 / 8);  // (n - i) / d on the way down

  MixInSound overlapping;
  overlapping.MakeTone(2000, 1, 12000, 1, 1);  // both ramps shape all 8 samples
  EXPECT_EQ(overlapping.samples[1], 1313);   // 12000 * 1/8 * 7/8 + 0.5

  MixInSound silence;
  silence.MakeSilence(3);
  EXPECT_EQ(silence.samples, std::vector<int16_t>(24, 0));
  silence.Append(tone);
  EXPECT_EQ(silence.samples.size(), 40u);
}

TEST(MorseTest, TimingFollowsTheUnit) {
  struct Case {
    int speed;
    int unit;
  };
  for (const auto& c : {Case{12, 125}, Case{18, 83}, Case{20, 75}, Case{30, 50}, Case{99, 15}, Case{0, 1500}})
    EXPECT_EQ(Morse::Unit(c.speed), c.unit) << c.speed;

  Morse morse;  // 600 Hz, 12 WPM
  EXPECT_EQ(morse.MakeMorse("E")->samples.size(), 2696u);      // 125 + 25 + 187 ms
  EXPECT_EQ(morse.MakeMorse("T")->samples.size(), (375 + 25 + 187) * 8u);
  EXPECT_EQ(morse.MakeMorse("")->samples.size(), (375 + 187) * 8u);  // one word gap, one letter gap
  const size_t a = morse.MakeMorse("A")->samples.size();
  const size_t b = morse.MakeMorse("B")->samples.size();
  EXPECT_EQ(morse.MakeMorse("A B")->samples.size(), a + (375 + 187) * 8u + b);
}

TEST(MorseTest, CaseAndUnknownCharacters) {
  Morse morse;
  morse.Setup(650, 18, 5000);
  EXPECT_EQ(morse.MakeMorse("cq de db0abc")->samples, morse.MakeMorse("CQ DE DB0ABC")->samples);
  const auto spaced = morse.MakeMorse("A B")->samples;
  for (const char* text : {"A,B", "A.B", "A:B", "A\xE4"
                                                 "B"})
    EXPECT_EQ(morse.MakeMorse(text)->samples, spaced) << text;
  EXPECT_STREQ(Morse::Code('/'), "-..-.");
  EXPECT_STREQ(Morse::Code('?'), "..--..");
  EXPECT_STREQ(Morse::Code('q'), "--.-");
  EXPECT_STREQ(Morse::Code('0'), "-----");
  EXPECT_STREQ(Morse::Code('#'), " ");
  EXPECT_EQ(morse.Frequency(), 650);
  EXPECT_EQ(morse.Speed(), 18);

  // The tone of a dot: 650 Hz at volume 5000, ramps of unit/4.
  const auto e = morse.MakeMorse("E")->samples;
  const auto peak = *std::max_element(e.begin(), e.end());
  EXPECT_GE(peak, 4990);
  EXPECT_LE(peak, 5000);
}

}  // namespace
}  // namespace olvek
