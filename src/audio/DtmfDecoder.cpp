#include "audio/DtmfDecoder.h"

#include <cmath>

#include "audio/SoundPacket.h"
#include "core/Trace.h"

namespace olvek {
namespace {

constexpr float kFrequencies[8] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
constexpr char kDigits[] = "123A456B789C*0#D";

// Leader index within the group and the level the leader displaced.
void GroupLeader(const DtmfLevels& levels, int first, int& best, int& index, int& runnerUp) {
  best = levels[first];
  index = 0;
  runnerUp = 0;
  for (int k = 1; k < 4; ++k) {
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
  if (highBest > kPresentLevel && lowBest > kPresentLevel && highRunner < kRunnerUpLimit &&
      lowRunner < kRunnerUpLimit)
    return kDigits[row * 4 + column];
  return kNoDigit;
}

void DtmfDecoder::DetectDtmf(SoundPacket& packet, const DtmfGains& gains, DtmfLevels& levels) {
  for (int16_t sample : packet.samples) {
    const float x = static_cast<float>(sample) / 65536.0f;
    for (int k = 0; k < 8; ++k) {
      const float s0 = m_Coefficient[k] * m_S1[k] - m_S2[k] + x;
      m_S2[k] = m_S1[k];
      m_S1[k] = s0;
    }
    ++m_SamplesFed;
    if (++m_SampleCounter == kBlockSamples) {
      EvaluateBlock(packet, gains, levels);
      m_SampleCounter = 0;
    }
  }
}

void DtmfDecoder::EvaluateBlock(SoundPacket& packet, const DtmfGains& gains, DtmfLevels& levels) {
  for (int k = 0; k < 8; ++k) {
    const float re = m_S1[k] - m_S2[k] * m_Cos[k];
    const float im = m_S2[k] * m_Sin[k];
    const float magnitude = std::sqrt(re * re + im * im);
    m_S1[k] = m_S2[k] = 0;
    const float level = static_cast<float>(gains[k]) * magnitude;
    levels[k] = level >= static_cast<float>(kLevelCap) ? kLevelCap : static_cast<int>(level);
  }
  OLVEK_TRACE("%6d %6d %6d %6d %6d %6d %6d %6d\n", levels[0], levels[1], levels[2], levels[3], levels[4],
              levels[5], levels[6], levels[7]);

  const char digit = Classify(levels);
  if (digit == kNoDigit) {
    m_LastDigit = kNoDigit;
    return;
  }
  packet.silent = true;
  if (digit == m_LastDigit) {
    if (++m_RepeatCount == 2 && m_OnDigit) m_OnDigit(digit);
  } else {
    m_LastDigit = digit;
    m_RepeatCount = 0;
  }
}

}  // namespace olvek
