// Recognises DTMF digits in captured audio with Goertzel filters over blocks
// of 299 samples that run on across packet boundaries.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace olvek {

class SoundPacket;

using DtmfGains = std::array<int, 8>;
using DtmfLevels = std::array<int, 8>;

class DtmfDecoder {
 public:
  static constexpr int kBlockSamples = 299;
  static constexpr int kLevelCap = 32768;
  static constexpr int kPresentLevel = 20000;
  static constexpr int kRunnerUpLimit = 10000;
  static constexpr char kNoDigit = '-';

  // Called once per digit, on the third block in a row that holds it.
  using DigitHandler = std::function<void(char digit)>;

  DtmfDecoder();
  void SetDigitHandler(DigitHandler handler) { m_OnDigit = std::move(handler); }

  // Clears the filters and the block; the last digit and repeat count stay.
  void Initialise();
  // Feeds every sample of the packet; marks it silent when any block in it
  // holds a digit. `levels` is written at the end of every block.
  void DetectDtmf(SoundPacket& packet, const DtmfGains& gains, DtmfLevels& levels);
  // The same for samples from anywhere (a file read block by block); true
  // when any block completed in them holds a digit.
  bool Detect(std::span<const int16_t> samples, const DtmfGains& gains, DtmfLevels& levels);

  // The digit eight block levels show, or kNoDigit. The runner-up of a group
  // is the level its final leader displaced, not the second largest.
  static char Classify(const DtmfLevels& levels);

  // Samples fed since construction: lets a caller time a digit report.
  uint64_t SamplesFed() const { return m_SamplesFed; }

 private:
  // Runs the eight filters over samples that all belong to the current block.
  void Feed(const int16_t* samples, size_t count);
  // Two whole blocks from cleared filters: the filters' state at the end of each.
  void FeedTwoBlocks(const int16_t* samples, std::array<float, 8> (&s1)[2], std::array<float, 8> (&s2)[2]) const;
  // True when the block holds a digit.
  bool EvaluateBlock(const DtmfGains& gains, DtmfLevels& levels);

  std::array<float, 8> m_Cos{};
  std::array<float, 8> m_Sin{};
  std::array<float, 8> m_Coefficient{};
  std::array<float, 8> m_S1{};
  std::array<float, 8> m_S2{};
  int m_SampleCounter = 0;
  char m_LastDigit = kNoDigit;
  int m_RepeatCount = 0;
  uint64_t m_SamplesFed = 0;
  DigitHandler m_OnDigit;
};

}  // namespace olvek
