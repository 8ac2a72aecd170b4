// MixInSound::LoadWav: every read is checked against the mapped length, so
// a truncated or lying file fails instead of reading past its end.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "audio/MixInSound.h"
#include "audio/Resample.h"

namespace olvek {
namespace {

// Longest announcement produced: an hour. Guards against a header whose
// rate is tiny, which would otherwise ask for billions of output samples.
constexpr uint64_t kMaxOutputSamples = 8000ull * 3600;

class MappedFile {
 public:
  explicit MappedFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      m_Failure = Error::FromErrno();
      return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      m_Failure = Error::FromErrno();
    } else if (!S_ISREG(st.st_mode)) {
      m_Failure = Error{EINVAL, "not a file"};
    } else if (st.st_size > 0) {
      void* p = ::mmap(nullptr, static_cast<size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
      if (p != MAP_FAILED) {
        m_Data = static_cast<const uint8_t*>(p);
        m_Size = static_cast<size_t>(st.st_size);
      } else {
        m_Failure = Error::FromErrno();
      }
    }
    ::close(fd);
  }
  ~MappedFile() {
    if (m_Data) ::munmap(const_cast<uint8_t*>(m_Data), m_Size);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const uint8_t* Data() const { return m_Data; }
  size_t Size() const { return m_Size; }
  // Why the file could not be mapped; an empty file maps as nothing.
  const std::optional<Error>& Failure() const { return m_Failure; }

 private:
  std::optional<Error> m_Failure;
  const uint8_t* m_Data = nullptr;
  size_t m_Size = 0;
};

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

struct Chunk {
  uint64_t dataOffset;
  uint64_t size;
  uint64_t next;  // where the following chunk starts (after the pad byte)
};

// The first chunk named `id` at or after `offset`, whose data lies wholly
// within the file.
std::optional<Chunk> FindChunk(const MappedFile& file, uint64_t offset, const char* id) {
  while (offset + 8 <= file.Size()) {
    const uint8_t* header = file.Data() + offset;
    const uint64_t size = U32(header + 4);
    const Chunk chunk{offset + 8, size, offset + 8 + size + (size & 1)};
    if (std::memcmp(header, id, 4) == 0) {
      if (chunk.dataOffset + size > file.Size()) return std::nullopt;
      return chunk;
    }
    offset = chunk.next;
  }
  return std::nullopt;
}

}  // namespace

Status MixInSound::LoadWav(const std::string& path) {
  MappedFile file(path);
  if (file.Failure()) return *file.Failure();
  auto refuse = [](const char* why) { return Status::Failed(why, EINVAL); };
  if (file.Data() == nullptr || file.Size() < 12) return refuse("too short for a WAV file");
  if (std::memcmp(file.Data(), "RIFF", 4) != 0 || std::memcmp(file.Data() + 8, "WAVE", 4) != 0)
    return refuse("not a RIFF WAVE file");

  const auto fmt = FindChunk(file, 12, "fmt ");
  if (!fmt || fmt->size < 16) return refuse("no whole format chunk");
  const uint8_t* f = file.Data() + fmt->dataOffset;
  const uint16_t formatTag = U16(f);
  const uint16_t channels = U16(f + 2);
  const uint32_t rate = U32(f + 4);
  const uint16_t bits = U16(f + 14);
  if (formatTag != 1 || channels < 1 || channels > 2 || (bits != 8 && bits != 16) || rate == 0)
    return refuse("not PCM, 8 or 16 bit, mono or stereo");

  const auto data = FindChunk(file, fmt->next, "data");
  if (!data) return refuse("no whole data chunk");

  const uint64_t bytesPerSample = bits == 16 ? 2 : 1;
  const uint64_t bytesPerFrame = bytesPerSample * (channels > 1 ? 2 : 1);
  const uint64_t frames = data->size / bytesPerFrame;
  const uint8_t* firstFrame = file.Data() + data->dataOffset;
  auto frameAt = [&](int64_t k) -> int16_t {
    if (k < 0 || static_cast<uint64_t>(k) >= frames) return 0;
    const uint8_t* p = firstFrame + static_cast<uint64_t>(k) * bytesPerFrame;
    if (bits == 16) return static_cast<int16_t>(U16(p));
    return static_cast<int16_t>((static_cast<int>(*p) - 128) * 128);
  };

  std::vector<int16_t> result;
  if (rate == 8000) {
    if (frames > kMaxOutputSamples) return refuse("longer than an hour");
    result.resize(frames);
    for (uint64_t k = 0; k < frames; ++k) result[k] = frameAt(static_cast<int64_t>(k));
  } else {
    const uint64_t n = frames * 8000 / rate + 1;
    if (n > kMaxOutputSamples) return refuse("longer than an hour");
    const float frate = static_cast<float>(rate);
    result = Resample(static_cast<size_t>(n), frameAt,
                      [&](size_t j) { return frate * (static_cast<float>(j) / 8000.0f); });
  }
  if (result.empty()) return refuse("no samples");
  samples = std::move(result);
  return {};
}

}  // namespace olvek
