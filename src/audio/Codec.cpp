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
  for (int i = 0; i < kGsmFrameSamples; ++i) block[i] = static_cast<gsm_signal>(sample[i] / 8);
  gsm_encode(m_State, block, frame);
  return true;
}

bool Codec::Decode(const uint8_t* frame, int16_t* sample) {
  gsm_signal block[kGsmFrameSamples];
  gsm_frame copy;
  std::copy(frame, frame + kGsmFrameBytes, copy);
  if (gsm_decode(m_State, copy, block) != 0) std::fill(std::begin(block), std::end(block), gsm_signal{0});
  // Kept to 16 bits without saturation: 4096 comes out as -32768.
  for (int i = 0; i < kGsmFrameSamples; ++i) sample[i] = static_cast<int16_t>(block[i] * 8);
  return true;
}

}  // namespace olvek
