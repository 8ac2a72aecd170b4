// A sound at 8000 Hz with a play position: Morse, tones and loaded wave
// files, mixed by the output over whatever it plays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Result.h"

namespace olvek {

class MixInSound {
 public:
  // Durations are whole milliseconds, 8 samples each.
  void MakeTone(int frequency, int durationMs, int amplitude, int attackMs, int decayMs);
  void MakeSilence(int durationMs);
  void Append(const MixInSound& other);
  // Reads a RIFF/WAVE PCM file (8 or 16 bit, mono or stereo, any rate) as
  // 16-bit mono at 8000 Hz. Failed, with the samples unchanged, when the file
  // cannot be read or is not such a file; the position is left alone.
  Status LoadWav(const std::string& path);

  std::vector<int16_t> samples;
  int32_t position = 0;
};

}  // namespace olvek
