#include "platform/GrowingWavWriter.h"

#include "audio/WavWriter.h"

namespace olvek {

// A RIFF file cannot describe more than 4 GiB; past that the header keeps
// the largest size it can hold (about 74 hours at 8000 Hz).
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

GrowingWavWriter::~GrowingWavWriter() { Close(); }

bool GrowingWavWriter::Open(const std::string& path, uint32_t rate) {
  Close();
  m_File = std::fopen(path.c_str(), "wb");
  if (!m_File) return false;
  m_Rate = rate;
  m_DataBytes = 0;
  return WriteHeader();
}

bool GrowingWavWriter::WriteHeader() {
  const auto header = WavHeader(static_cast<uint32_t>(std::min(m_DataBytes, kMaxDataBytes)), m_Rate);
  if (std::fseek(m_File, 0, SEEK_SET) != 0) return false;
  if (std::fwrite(header.data(), 1, header.size(), m_File) != header.size()) return false;
  if (std::fseek(m_File, 0, SEEK_END) != 0) return false;
  return std::fflush(m_File) == 0;
}

bool GrowingWavWriter::Append(const std::vector<int16_t>& samples) {
  if (!m_File) return false;
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_File) != bytes.size()) return false;
  m_DataBytes += bytes.size();
  return WriteHeader();
}

void GrowingWavWriter::Close() {
  if (!m_File) return;
  WriteHeader();
  std::fclose(m_File);
  m_File = nullptr;
}

}  // namespace olvek
