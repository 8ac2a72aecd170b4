// A 16-bit mono WAV file that grows as audio arrives; its header is kept
// valid after every append, so the file can be read while it is written.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "core/Result.h"

namespace olvek {

class GrowingWavWriter {
 public:
  GrowingWavWriter() = default;
  ~GrowingWavWriter();
  GrowingWavWriter(const GrowingWavWriter&) = delete;
  GrowingWavWriter& operator=(const GrowingWavWriter&) = delete;

  // Creates (or truncates) the file. False with errno set on failure.
  Status Open(const std::string& path, uint32_t rate = 8000);
  Status Append(const std::vector<int16_t>& samples);
  Status Close();
  bool IsOpen() const { return m_File != nullptr; }
  uint64_t Samples() const { return m_DataBytes / 2; }

 private:
  Status WriteHeader();

  FILE* m_File = nullptr;
  uint32_t m_Rate = 8000;
  uint64_t m_DataBytes = 0;
};

}  // namespace olvek
