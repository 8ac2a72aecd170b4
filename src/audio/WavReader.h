// A RIFF/WAVE PCM file (8 or 16 bit, mono or stereo, any rate) read a block
// at a time as 16-bit mono (the left channel of stereo) at 8000 Hz, so that
// a recording of any length costs a few kilobytes. A file at 8000 Hz is
// passed through as it is; any other rate is converted on the way by the
// audio path's one conversion rule, with the frame after the end read as 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/FdOwner.h"
#include "core/Result.h"

namespace olvek {

class WavReader {
 public:
  // Checks the header: a RIFF WAVE file whose format chunk says PCM, 8 or
  // 16 bit, mono or stereo, with a data chunk that lies wholly within the
  // file. A header that claims more than the file holds is refused here.
  static Result<WavReader> Open(const std::string& path);

  int Rate() const { return static_cast<int>(m_Rate); }
  // How many samples at 8000 Hz the file gives in all.
  uint64_t Samples() const { return m_Samples; }

  // The next samples into `out`, as many as fit and remain; 0 once all are
  // read. Fails when the file ends before its data chunk does (it was cut
  // after Open) or cannot be read.
  Result<size_t> Read(std::span<int16_t> out);

 private:
  WavReader() = default;
  // `count` frames from frame `first` on, at the file's rate, each as one
  // 16-bit sample.
  Status ReadFrames(uint64_t first, int16_t* out, size_t count);
  // `count` samples at 8000 Hz from sample `first` on, from a file at
  // another rate.
  Status Convert(uint64_t first, int16_t* out, size_t count);

  FdOwner m_File;
  uint32_t m_Rate = 0;
  uint16_t m_Bits = 16;
  uint16_t m_Channels = 1;
  uint64_t m_DataOffset = 0;
  uint64_t m_Frames = 0;
  uint64_t m_Samples = 0;
  uint64_t m_SamplesRead = 0;
  std::vector<uint8_t> m_Bytes;  // frames as read, before they become samples
  // At another rate: the source frames from m_WindowStart on that the
  // next samples are made from.
  std::vector<int16_t> m_Window;
  uint64_t m_WindowStart = 0;
};

}  // namespace olvek
