// 120 ms of voice as six GSM 06.10 frames of 33 bytes: what a sound message
// carries and what the codec makes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace olvek {

inline constexpr size_t kSoundPayloadBytes = 198;
using SoundPayload = std::array<uint8_t, kSoundPayloadBytes>;

}  // namespace olvek
