/*
 * Owns one libgsm coder state for the object's life. Encode and Decode each handle one frame of
 * 160 samples against 33 bytes, applying the level conversion per sample, and both always return
 * true.
 */
#include "audio/Codec.h"

#include <gsm/gsm.h>

#include <algorithm>
#include <iterator>
#include <new>

namespace olvek {

Codec::Codec() : m_State(gsm_create()) {
  if (m_State == nullptr) throw std::bad_alloc();
}

Codec::~Codec() { gsm_destroy(m_State); }

bool Codec::Encode(uint8_t* frame, const int16_t* sample) {
  gsm_signal block[kGsmFrameSamples];
  for (int i = 0; i < kGsmFrameSamples; ++i) block[i] = ToCoderLevel(sample[i]);
  gsm_encode(m_State, block, frame);
  return true;
}

bool Codec::Decode(const uint8_t* frame, int16_t* sample) {
  gsm_signal block[kGsmFrameSamples];
  gsm_frame copy;
  // gsm_decode takes a non-const frame, so the input goes through a local copy.
  std::copy(frame, frame + kGsmFrameBytes, copy);
  // A nonzero result marks a rejected frame, and it plays as silence instead.
  if (gsm_decode(m_State, copy, block) != 0) std::fill(std::begin(block), std::end(block), gsm_signal{0});
  for (int i = 0; i < kGsmFrameSamples; ++i) sample[i] = FromCoderLevel(block[i]);
  return true;
}

}  // namespace olvek
