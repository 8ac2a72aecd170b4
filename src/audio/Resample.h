// The one rate-conversion rule of the audio path: take the source sample
// when the position lies within 0.01 of it, otherwise interpolate linearly
// and round half away from zero. Single precision throughout.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace olvek {

// `sourceAt(k)` supplies source sample k for any k >= 0 (the caller decides
// what stands beyond the end); `position(i)` the source position of output i.
template <typename SourceAt, typename Position>
std::vector<int16_t> Resample(size_t outCount, SourceAt sourceAt, Position position) {
  std::vector<int16_t> out(outCount);
  for (size_t i = 0; i < outCount; ++i) {
    const float pos = position(i);
    const auto nearest = static_cast<int64_t>(pos + 0.5f);
    if (std::fabs(pos - static_cast<float>(nearest)) < 0.01f) {
      out[i] = sourceAt(nearest);
      continue;
    }
    const float floorPos = std::floor(pos);
    const auto i0 = static_cast<int64_t>(floorPos);
    const float frac = pos - floorPos;
    const float s0 = sourceAt(i0);
    const float v = s0 + (static_cast<float>(sourceAt(i0 + 1)) - s0) * frac;
    out[i] = static_cast<int16_t>(v < 0 ? static_cast<int32_t>(v - 0.5f) : static_cast<int32_t>(v + 0.5f));
  }
  return out;
}

}  // namespace olvek
