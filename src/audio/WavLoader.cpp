// MixInSound::LoadWav: the whole file through WavReader, which checks every
// claim of its header against the file, so a truncated or lying file fails
// instead of reading past its end.
#include <cerrno>

#include "audio/MixInSound.h"
#include "audio/WavReader.h"

namespace olvek {
namespace {

// Longest announcement kept: an hour. Guards against a header whose rate
// is tiny, which would otherwise ask for billions of samples.
constexpr uint64_t kMaxOutputSamples = 8000ull * 3600;

}  // namespace

Status MixInSound::LoadWav(const std::string& path) {
  auto wav = WavReader::Open(path);
  if (!wav) return wav.Failure();
  const uint64_t count = wav.Value().Samples();
  if (count > kMaxOutputSamples) return Status::Failed("longer than an hour", EINVAL);
  if (count == 0) return Status::Failed("no samples", EINVAL);
  std::vector<int16_t> result(static_cast<size_t>(count));
  for (size_t have = 0; have < result.size();) {
    auto read = wav.Value().Read(std::span(result).subspan(have));
    if (!read) return read.Failure();
    if (read.Value() == 0) return Status::Failed("the file ends inside its data chunk", EINVAL);
    have += read.Value();
  }
  samples = std::move(result);
  return {};
}

}  // namespace olvek
