#include "audio/AudioLevel.h"

#include <algorithm>
#include <cmath>

namespace olvek {

void ToFloat(std::span<const int16_t> in, std::vector<float>& out) {
  out.resize(in.size());
  std::transform(in.begin(), in.end(), out.begin(), [](int16_t s) { return static_cast<float>(s) / kFullScale; });
}

void ToSamples(std::span<const float> in, std::span<int16_t> out) {
  // One bound and no branch, so that the compiler runs it in vector registers.
  const size_t count = std::min(in.size(), out.size());
  for (size_t i = 0; i < count; ++i) {
    const float scaled = std::clamp(in[i] * kFullScale, -32767.0f, 32767.0f);
    out[i] = static_cast<int16_t>(scaled + std::copysign(0.5f, scaled));
  }
}

}  // namespace olvek
