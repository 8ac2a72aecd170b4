// One GSM 06.10 coder state: 160 samples to one 33-byte frame and back, with
// the wire's level convention (divide by 8 before coding, multiply after).
#pragma once

#include <cstdint>

struct gsm_state;

namespace olvek {

inline constexpr int kGsmFrameBytes = 33;
inline constexpr int kGsmFrameSamples = 160;

// Peers hear captured audio 18 dB down (divided by 8, toward zero) and the
// gateway raises what it receives by the same factor, keeping only 16 bits.
inline int16_t ToCoderLevel(int16_t sample) { return static_cast<int16_t>(sample / 8); }
inline int16_t FromCoderLevel(int decoded) { return static_cast<int16_t>(decoded * 8); }

class Codec {
 public:
  Codec();
  ~Codec();
  Codec(const Codec&) = delete;
  Codec& operator=(const Codec&) = delete;

  bool Encode(uint8_t* frame, const int16_t* sample);
  // A frame the coder rejects decodes as 160 zero samples.
  bool Decode(const uint8_t* frame, int16_t* sample);

 private:
  gsm_state* m_State;
};

}  // namespace olvek
