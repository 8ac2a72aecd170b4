#include "audio/WavReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <optional>

#include "audio/Resample.h"

namespace olvek {
namespace {

// Frames taken from the file per read: a few kilobytes, whatever its length.
constexpr size_t kFramesPerRead = 4096;

Error Refused(const char* why) { return Error{EINVAL, why}; }

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t U32(const uint8_t* p) {
  return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Exactly `count` bytes at `offset`; a file that ends first is `ended`.
Status ReadAt(int fd, uint64_t offset, void* buffer, size_t count, const char* ended) {
  auto* out = static_cast<uint8_t*>(buffer);
  while (count > 0) {
    const ssize_t n = ::pread(fd, out, count, static_cast<off_t>(offset));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error::FromErrno();
    if (n == 0) return Refused(ended);
    out += n;
    offset += static_cast<uint64_t>(n);
    count -= static_cast<size_t>(n);
  }
  return {};
}

struct Chunk {
  uint64_t dataOffset;
  uint64_t size;
  uint64_t next;  // where the following chunk starts (after the pad byte)
};

// The first chunk named `id` at or after `offset` whose data lies wholly
// within the file's `fileSize` bytes; none when there is no such chunk.
Result<std::optional<Chunk>> FindChunk(int fd, uint64_t fileSize, uint64_t offset, const char* id) {
  while (offset + 8 <= fileSize) {
    uint8_t header[8];
    if (Status read = ReadAt(fd, offset, header, sizeof header, "no whole chunk header"); !read)
      return read.Failure();
    const uint64_t size = U32(header + 4);
    const Chunk chunk{offset + 8, size, offset + 8 + size + (size & 1)};
    if (std::memcmp(header, id, 4) == 0) {
      if (chunk.dataOffset + size > fileSize) return std::optional<Chunk>();
      return std::optional<Chunk>(chunk);
    }
    offset = chunk.next;
  }
  return std::optional<Chunk>();
}

}  // namespace

Result<WavReader> WavReader::Open(const std::string& path) {
  WavReader wav;
  wav.m_File.Reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!wav.m_File.Valid()) return Error::FromErrno();
  const int fd = wav.m_File.Get();
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Error::FromErrno();
  if (!S_ISREG(st.st_mode)) return Error{EINVAL, "not a file"};
  const auto fileSize = static_cast<uint64_t>(st.st_size);

  uint8_t riff[12];
  if (fileSize < sizeof riff) return Refused("too short for a WAV file");
  if (Status read = ReadAt(fd, 0, riff, sizeof riff, "too short for a WAV file"); !read) return read.Failure();
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(riff + 8, "WAVE", 4) != 0)
    return Refused("not a RIFF WAVE file");

  const auto fmt = FindChunk(fd, fileSize, sizeof riff, "fmt ");
  if (!fmt) return fmt.Failure();
  if (!fmt.Value() || fmt.Value()->size < 16) return Refused("no whole format chunk");
  uint8_t f[16];
  if (Status read = ReadAt(fd, fmt.Value()->dataOffset, f, sizeof f, "no whole format chunk"); !read)
    return read.Failure();
  const uint16_t formatTag = U16(f);
  wav.m_Channels = U16(f + 2);
  wav.m_Rate = U32(f + 4);
  wav.m_Bits = U16(f + 14);
  if (formatTag != 1 || wav.m_Channels < 1 || wav.m_Channels > 2 || (wav.m_Bits != 8 && wav.m_Bits != 16) ||
      wav.m_Rate == 0)
    return Refused("not PCM, 8 or 16 bit, mono or stereo");

  const auto data = FindChunk(fd, fileSize, fmt.Value()->next, "data");
  if (!data) return data.Failure();
  if (!data.Value()) return Refused("no whole data chunk");
  wav.m_DataOffset = data.Value()->dataOffset;
  wav.m_Frames = data.Value()->size / (wav.m_Bits / 8u * wav.m_Channels);
  // At another rate the frame after the last still counts, as silence.
  wav.m_Samples = wav.m_Rate == 8000 ? wav.m_Frames : wav.m_Frames * 8000 / wav.m_Rate + 1;
  return wav;
}

Status WavReader::ReadFrames(uint64_t first, int16_t* out, size_t count) {
  const size_t bytesPerFrame = m_Bits / 8u * m_Channels;
  const uint64_t offset = m_DataOffset + first * bytesPerFrame;
  constexpr const char* kCut = "the file ends inside its data chunk";
  // 16-bit mono is already what is wanted: straight into place.
  if (m_Bits == 16 && m_Channels == 1 && std::endian::native == std::endian::little)
    return ReadAt(m_File.Get(), offset, out, count * 2, kCut);
  for (size_t done = 0; done < count;) {
    const size_t step = std::min(count - done, kFramesPerRead);
    m_Bytes.resize(step * bytesPerFrame);
    if (Status read = ReadAt(m_File.Get(), offset + done * bytesPerFrame, m_Bytes.data(), m_Bytes.size(), kCut);
        !read)
      return read;
    const uint8_t* p = m_Bytes.data();
    for (size_t k = 0; k < step; ++k, p += bytesPerFrame)
      out[done + k] = m_Bits == 16 ? static_cast<int16_t>(U16(p)) : static_cast<int16_t>((int{*p} - 128) * 128);
    done += step;
  }
  return {};
}

Result<size_t> WavReader::Read(std::span<int16_t> out) {
  const size_t count = static_cast<size_t>(std::min<uint64_t>(out.size(), m_Samples - m_SamplesRead));
  if (count == 0) return size_t{0};
  if (m_Rate == 8000) {
    if (Status read = ReadFrames(m_SamplesRead, out.data(), count); !read) return read.Failure();
  } else {
    for (size_t done = 0; done < count;) {
      const size_t step = std::min(count - done, kFramesPerRead);
      if (Status made = Convert(m_SamplesRead + done, out.data() + done, step); !made) return made.Failure();
      done += step;
    }
  }
  m_SamplesRead += count;
  return count;
}

Status WavReader::Convert(uint64_t first, int16_t* out, size_t count) {
  // The source position of sample j, exactly as a whole-file conversion
  // computes it, so that a streamed file gives the same samples.
  const float rate = static_cast<float>(m_Rate);
  const auto position = [&](uint64_t j) { return rate * (static_cast<float>(j) / 8000.0f); };
  // The frames these samples are made from: positions only grow, and each
  // sample takes the frame at or below its position and the one after.
  const auto lowest = std::min(static_cast<uint64_t>(std::floor(position(first))), m_Frames);
  const auto end = std::min(static_cast<uint64_t>(std::floor(position(first + count - 1))) + 2, m_Frames);

  const uint64_t windowEnd = m_WindowStart + m_Window.size();
  if (lowest >= windowEnd) {
    m_Window.clear();
  } else {
    m_Window.erase(m_Window.begin(), m_Window.begin() + static_cast<ptrdiff_t>(lowest - m_WindowStart));
  }
  m_WindowStart = lowest;
  const uint64_t have = m_WindowStart + m_Window.size();
  if (end > have) {
    const size_t kept = m_Window.size();
    m_Window.resize(kept + static_cast<size_t>(end - have));
    if (Status read = ReadFrames(have, m_Window.data() + kept, static_cast<size_t>(end - have)); !read) return read;
  }

  const auto samples = Resample(
      count,
      [&](int64_t k) -> int16_t {
        if (k < 0 || static_cast<uint64_t>(k) >= m_Frames) return 0;
        return m_Window[static_cast<size_t>(static_cast<uint64_t>(k) - m_WindowStart)];
      },
      [&](size_t i) { return position(first + i); });
  std::copy(samples.begin(), samples.end(), out);
  return {};
}

}  // namespace olvek
