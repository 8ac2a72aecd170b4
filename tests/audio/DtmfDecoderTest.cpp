#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>
#include <utility>

#include "audio/DtmfDecoder.h"
#include "audio/SoundPacket.h"
#include "core/Trace.h"

namespace olvek {
namespace {

constexpr DtmfGains kDefaultGains = {3000, 3000, 3000, 3000, 3000, 3000, 3000, 3000};

struct Tone {
  float low;
  float high;
  int samples;  // 0 Hz pair = silence
};

// Each tone of the pair at 8000 (a quarter of full scale): clearly above
// the presence level with the default gains, neighbours well below.
std::vector<int16_t> Render(const std::vector<Tone>& tones) {
  std::vector<int16_t> out;
  for (const auto& t : tones)
    for (int i = 0; i < t.samples; ++i) {
      const float n = static_cast<float>(out.size());
      const float v = t.low == 0 ? 0.0f
                                 : 8000.0f * (std::sin(6.2831853f * t.low * n / 8000) +
                                              std::sin(6.2831853f * t.high * n / 8000));
      out.push_back(static_cast<int16_t>(v));
    }
  return out;
}

struct Report {
  char digit;
  uint64_t atSample;
  bool operator==(const Report&) const = default;
};

// Feeds the audio in packets of `packetSize` and collects the reports with
// the sample count at which each came.
std::vector<Report> Decode(const std::vector<int16_t>& audio, size_t packetSize = 960,
                        const DtmfGains& gains = kDefaultGains, std::vector<bool>* silentFlags = nullptr,
                        DtmfLevels* lastLevels = nullptr) {
  DtmfDecoder decoder;
  std::vector<Report> reports;
  decoder.SetDigitHandler([&](char d) { reports.push_back({d, decoder.SamplesFed()}); });
  DtmfLevels levels{};
  for (size_t at = 0; at < audio.size(); at += packetSize) {
    SoundPacket packet(std::vector<int16_t>(audio.begin() + at,
                                            audio.begin() + std::min(audio.size(), at + packetSize)));
    decoder.DetectDtmf(packet, gains, levels);
    if (silentFlags) silentFlags->push_back(packet.silent);
  }
  if (lastLevels) *lastLevels = levels;
  return reports;
}

TEST(DtmfClassifyTest, LeaderAndRunnerUpRule) {
  struct Case {
    DtmfLevels levels;
    char digit;
  };
  const std::vector<Case> cases = {
      {{25000, 0, 0, 0, 25000, 0, 0, 0}, '1'},
      {{0, 25000, 0, 0, 0, 25000, 0, 0}, '5'},
      {{0, 0, 0, 32768, 0, 0, 32768, 0}, '#'},
      {{0, 0, 0, 25000, 0, 0, 0, 25000}, 'D'},
      {{0, 0, 25000, 0, 0, 0, 0, 25000}, 'C'},
      {{0, 0, 0, 25000, 25000, 0, 0, 0}, '*'},
      // Only the level the leader displaced counts as runner-up: 15000 after
      // the leader is never looked at.
      {{100, 25000, 15000, 0, 0, 25000, 0, 0}, '5'},
      // The first tone leads: the runner-up stays 0 whatever follows.
      {{0, 25000, 0, 0, 25000, 100, 9000, 15000}, '4'},
      // A displaced level of 10000 or more spoils the digit.
      {{10000, 25000, 0, 0, 0, 25000, 0, 0}, '-'},
      {{0, 25000, 0, 0, 9999, 0, 25000, 0}, '6'},
      {{0, 25000, 0, 0, 15000, 25000, 0, 0}, '-'},
      // Both groups must be above 20000.
      {{0, 20000, 0, 0, 0, 25000, 0, 0}, '-'},
      {{0, 20001, 0, 0, 0, 20001, 0, 0}, '5'},
      {{0, 0, 0, 0, 0, 0, 0, 0}, '-'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DtmfDecoder::Classify(c.levels), c.digit)
        << ::testing::PrintToString(std::vector<int>(c.levels.begin(), c.levels.end()));
  }
}

TEST(DtmfDecoderTest, HeldDigitIsReportedOnceOnTheThirdBlock) {
  const auto audio = Render({{770, 1336, 1200}, {0, 0, 960}});  // 150 ms of "5"
  // The report comes at the end of the third block, whatever the packet size.
  for (size_t packetSize : {960u, 320u, 1u}) {
    EXPECT_EQ(Decode(audio, packetSize), (std::vector<Report>{{'5', 3 * 299}})) << packetSize;
  }
  // Held for a whole second: still one report.
  EXPECT_EQ(Decode(Render({{770, 1336, 8000}})).size(), 1u);
}

// The decoder runs two whole blocks side by side where it can: fed a
// sample at a time, a packet at a time or all at once, it must show the
// same eight levels at the end of every block (its trace lines) and report
// the same digits at the same samples.
TEST(DtmfDecoderTest, EveryBlockIsTheSameHoweverTheSamplesArrive) {
  std::vector<int16_t> audio = Render({{697, 1209, 1300}, {0, 0, 500}, {941, 1477, 2000}, {852, 1633, 1511}});
  for (size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<int16_t>(audio[i] + (i * 7919 % 2001) - 1000);
  auto decode = [&](size_t chunk) {
    std::vector<std::string> blocks;
    SetTraceSink([&](std::string_view line) { blocks.emplace_back(line); });
    DtmfDecoder decoder;
    std::vector<Report> reports;
    decoder.SetDigitHandler([&](char d) { reports.push_back({d, decoder.SamplesFed()}); });
    DtmfLevels levels{};
    for (size_t at = 0; at < audio.size(); at += chunk)
      decoder.Detect(std::span(audio).subspan(at, std::min(chunk, audio.size() - at)), kDefaultGains, levels);
    SetTraceSink({});
    return std::pair(blocks, reports);
  };
  const auto one = decode(1);
  ASSERT_EQ(one.first.size(), audio.size() / DtmfDecoder::kBlockSamples);
  EXPECT_EQ(one.second.size(), 3u);
  for (const size_t chunk : {size_t{960}, size_t{598}, size_t{1000}, audio.size()}) {
    const auto other = decode(chunk);
    EXPECT_EQ(other.first, one.first) << chunk;
    EXPECT_EQ(other.second, one.second) << chunk;
  }
}

TEST(DtmfDecoderTest, GapsAndChangesOfDigit) {
  // "5", a pause of a few blocks, "5" again: two reports.
  const auto twice = Decode(Render({{770, 1336, 1200}, {0, 0, 800}, {770, 1336, 1200}}));
  ASSERT_EQ(twice.size(), 2u);
  EXPECT_EQ(twice[0].digit, '5');
  EXPECT_EQ(twice[1].digit, '5');
  EXPECT_GT(twice[1].atSample, 2000u);

  // "1" straight into "2": one report each.
  const auto pair = Decode(Render({{697, 1209, 1500}, {697, 1336, 1500}}));
  ASSERT_EQ(pair.size(), 2u);
  EXPECT_EQ(pair[0].digit, '1');
  EXPECT_EQ(pair[1].digit, '2');
}

TEST(DtmfDecoderTest, GainsLevelsAndSilenceFlag) {
  DtmfLevels levels{};
  EXPECT_TRUE(Decode(Render({{770, 1336, 2400}}), 960, DtmfGains{}, nullptr, &levels).empty());
  EXPECT_EQ(levels, DtmfLevels{});  // gains of 0 give levels of 0

  Decode(Render({{770, 1336, 2400}}), 960, kDefaultGains, nullptr, &levels);
  EXPECT_EQ(levels[1], DtmfDecoder::kLevelCap);  // capped at 32768
  EXPECT_EQ(levels[5], DtmfDecoder::kLevelCap);
  EXPECT_LT(levels[0], DtmfDecoder::kRunnerUpLimit);

  // A 320-sample packet completes one block: the digit is seen (the packet
  // is marked silent) but not yet reported.
  std::vector<bool> silent;
  const auto reports = Decode(Render({{770, 1336, 320}, {0, 0, 640}}), 320, kDefaultGains, &silent);
  EXPECT_TRUE(reports.empty());
  EXPECT_EQ(silent, (std::vector<bool>{true, false, false}));
}

}  // namespace
}  // namespace olvek
