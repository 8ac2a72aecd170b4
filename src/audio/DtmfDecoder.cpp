/*
 * Detects DTMF digits with eight Goertzel filters at 8000 Hz, one for each row and column
 * frequency, over fixed blocks of kBlockSamples that carry on across calls. Detect feeds samples
 * into the block under way, or runs two whole blocks at once when a block boundary lines up and
 * enough samples remain. Each completed block goes to EvaluateBlock, which turns the filter state
 * into gain-scaled levels, clears the filters and asks Classify for a row and a column. The
 * handler hears a digit once, on the third block in a row that holds it.
 */
#include "audio/DtmfDecoder.h"

#include <algorithm>
#include <cmath>

#include "audio/SoundPacket.h"
#include "core/Trace.h"

namespace olvek {
namespace {

constexpr float kFrequencies[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
// Indexed row * 4 + column, with the low four frequencies as rows and the high four as columns:
// row 1, column 2 gives index 6, '6'.
constexpr char kDigits[] = "123A456B789C*0#D";

// Leader index within the group and the level the leader displaced.
void GroupLeader(const DtmfLevels& levels, int first, int& best, int& index, int& runnerUp) {
  best = levels[first];
  index = 0;
  runnerUp = 0;
  for (int k = 1; k < 4; ++k) {
    // Strictly greater: on a tie the earlier index stays leader and the tied level is not the
    // runner-up, so levels 5, 9, 9, 3 give index 1 with runner-up 5.
    if (levels[first + k] > best) {
      runnerUp = best;
      best = levels[first + k];
      index = k;
    }
  }
}

}  // namespace

DtmfDecoder::DtmfDecoder() { Initialise(); }

void DtmfDecoder::Initialise() {
  for (int k = 0; k < 8; ++k) {
    // 6.283185 is two pi, so w is the frequency's turn per sample at 8000 Hz and 2 cos w the
    // recursion's coefficient.
    const float w = 6.283185f * kFrequencies[k] / 8000.0f;
    m_Cos[k] = std::cos(w);
    m_Sin[k] = std::sin(w);
    m_Coefficient[k] = 2.0f * m_Cos[k];
  }
  m_S1.fill(0);
  m_S2.fill(0);
  m_SampleCounter = 0;
}

char DtmfDecoder::Classify(const DtmfLevels& levels) {
  int lowBest, row, lowRunner, highBest, column, highRunner;
  GroupLeader(levels, 0, lowBest, row, lowRunner);
  GroupLeader(levels, 4, highBest, column, highRunner);
  // A digit needs a leader above kPresentLevel in both groups and a displaced level below
  // kRunnerUpLimit in both.
  if (highBest > kPresentLevel && lowBest > kPresentLevel && highRunner < kRunnerUpLimit &&
      lowRunner < kRunnerUpLimit)
    return kDigits[row * 4 + column];
  return kNoDigit;
}

void DtmfDecoder::DetectDtmf(SoundPacket& packet, const DtmfGains& gains, DtmfLevels& levels) {
  if (Detect(packet.samples, gains, levels)) packet.silent = true;
}

bool DtmfDecoder::Detect(std::span<const int16_t> samples, const DtmfGains& gains, DtmfLevels& levels) {
  bool digit = false;
  while (!samples.empty()) {
    if (m_SampleCounter == 0 && samples.size() >= 2 * kBlockSamples) {
      // Each block starts from cleared filters, so two whole blocks can run
      // side by side and then be evaluated in order.
      std::array<float, 8> s1[2], s2[2];
      FeedTwoBlocks(samples.data(), s1, s2);
      for (int b = 0; b < 2; ++b) {
        m_S1 = s1[b];
        m_S2 = s2[b];
        m_SamplesFed += kBlockSamples;
        digit |= EvaluateBlock(gains, levels);
      }
      samples = samples.subspan(2 * kBlockSamples);
      continue;
    }
    // The step stops at the end of the block under way, so a single Feed call never mixes two
    // blocks.
    const size_t step = std::min(samples.size(), static_cast<size_t>(kBlockSamples - m_SampleCounter));
    Feed(samples.data(), step);
    samples = samples.subspan(step);
    m_SampleCounter += static_cast<int>(step);
    m_SamplesFed += step;
    if (m_SampleCounter == kBlockSamples) {
      digit |= EvaluateBlock(gains, levels);
      m_SampleCounter = 0;
    }
  }
  return digit;
}

void DtmfDecoder::Feed(const int16_t* samples, size_t count) {
  // The filter state in locals, so that the eight recursions of a sample
  // stay in registers for the whole run (and side by side in vectors).
  float s1[8], s2[8], coefficient[8];
  for (int k = 0; k < 8; ++k) {
    s1[k] = m_S1[k];
    s2[k] = m_S2[k];
    coefficient[k] = m_Coefficient[k];
  }
  for (size_t i = 0; i < count; ++i) {
    // Samples are scaled by 1/65536, so full scale is about 0.5; the levels compared with
    // kPresentLevel depend on this scale and on the caller's gains.
    const float x = static_cast<float>(samples[i]) / 65536.0f;
    for (int k = 0; k < 8; ++k) {
      const float s0 = coefficient[k] * s1[k] - s2[k] + x;
      s2[k] = s1[k];
      s1[k] = s0;
    }
  }
  for (int k = 0; k < 8; ++k) {
    m_S1[k] = s1[k];
    m_S2[k] = s2[k];
  }
}

void DtmfDecoder::FeedTwoBlocks(const int16_t* samples, std::array<float, 8> (&s1)[2],
                                std::array<float, 8> (&s2)[2]) const {
  // The same sums in the same order as one block after the other; the
  // second only no longer waits for the first.
  float a[2][8] = {}, b[2][8] = {}, coefficient[8];
  for (int k = 0; k < 8; ++k) coefficient[k] = m_Coefficient[k];
  for (int i = 0; i < kBlockSamples; ++i) {
    for (int block = 0; block < 2; ++block) {
      const float x = static_cast<float>(samples[block * kBlockSamples + i]) / 65536.0f;
      for (int k = 0; k < 8; ++k) {
        const float s0 = coefficient[k] * a[block][k] - b[block][k] + x;
        b[block][k] = a[block][k];
        a[block][k] = s0;
      }
    }
  }
  for (int block = 0; block < 2; ++block) {
    for (int k = 0; k < 8; ++k) {
      s1[block][k] = a[block][k];
      s2[block][k] = b[block][k];
    }
  }
}

bool DtmfDecoder::EvaluateBlock(const DtmfGains& gains, DtmfLevels& levels) {
  for (int k = 0; k < 8; ++k) {
    // The Goertzel magnitude from the last two states: re is s1 - s2 cos w and im is s2 sin w.
    const float re = m_S1[k] - m_S2[k] * m_Cos[k];
    const float im = m_S2[k] * m_Sin[k];
    const float magnitude = std::sqrt(re * re + im * im);
    // Clearing here makes the next block start from zero, which is the state FeedTwoBlocks assumes
    // for both of its blocks.
    m_S1[k] = m_S2[k] = 0;
    const float level = static_cast<float>(gains[k]) * magnitude;
    // Capped at kLevelCap so that the conversion to int cannot overflow.
    levels[k] = level >= static_cast<float>(kLevelCap) ? kLevelCap : static_cast<int>(level);
  }
  OLVEK_TRACE("%6d %6d %6d %6d %6d %6d %6d %6d\n", levels[0], levels[1], levels[2], levels[3], levels[4],
              levels[5], levels[6], levels[7]);

  const char digit = Classify(levels);
  if (digit == kNoDigit) {
    m_LastDigit = kNoDigit;
    return false;
  }
  // A new digit starts at count 0, so the third block in a row brings the count to 2 and reports
  // it; later blocks with the same digit push the count past 2 and report nothing more.
  if (digit == m_LastDigit) {
    if (++m_RepeatCount == 2 && m_OnDigit) m_OnDigit(digit);
  } else {
    m_LastDigit = digit;
    m_RepeatCount = 0;
  }
  // True for every block that holds a digit, reported or not, so DetectDtmf marks the packet
  // silent from the first such block.
  return true;
}

}  // namespace olvek
