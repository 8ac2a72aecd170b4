// Writes 16-bit mono PCM WAV files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"

namespace olvek {

// Failed (with errno's reason) when the file cannot be written completely.
Status WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate = 8000);
// The 44-byte header of a 16-bit mono PCM file holding `dataBytes` of samples.
std::vector<uint8_t> WavHeader(uint32_t dataBytes, uint32_t rate);

}  // namespace olvek
