#include "platform/GrowingWavWriter.h"

#include <cerrno>

#include "audio/WavWriter.h"

namespace olvek {

// A RIFF file cannot describe more than 4 GiB; past that the header keeps
// the largest size it can hold (about 74 hours at 8000 Hz).
constexpr uint64_t kMaxDataBytes = 0xFFFFFFFFull - 36;

// Each append already rewrote the header; nobody is left to tell of a
// failure here.
GrowingWavWriter::~GrowingWavWriter() { (void)Close(); }

Status GrowingWavWriter::Open(const std::string& path, uint32_t rate) {
  (void)Close();  // the caller starts a new file: the old one is done with
  m_File = std::fopen(path.c_str(), "wb");
  if (!m_File) return Error::FromErrno();
  m_Rate = rate;
  m_DataBytes = 0;
  return WriteHeader();
}

Status GrowingWavWriter::WriteHeader() {
  const auto header = WavHeader(static_cast<uint32_t>(std::min(m_DataBytes, kMaxDataBytes)), m_Rate);
  if (std::fseek(m_File, 0, SEEK_SET) != 0) return Error::FromErrno();
  if (std::fwrite(header.data(), 1, header.size(), m_File) != header.size()) return Error::FromErrno();
  if (std::fseek(m_File, 0, SEEK_END) != 0) return Error::FromErrno();
  return Status::FromErrno(std::fflush(m_File) == 0);
}

Status GrowingWavWriter::Append(const std::vector<int16_t>& samples) {
  if (!m_File) return Status::Failed("not open", EBADF);
  std::vector<uint8_t> bytes(samples.size() * 2);
  for (size_t i = 0; i < samples.size(); ++i) {
    const auto v = static_cast<uint16_t>(samples[i]);
    bytes[2 * i] = static_cast<uint8_t>(v & 0xFF);
    bytes[2 * i + 1] = static_cast<uint8_t>(v >> 8);
  }
  if (std::fwrite(bytes.data(), 1, bytes.size(), m_File) != bytes.size()) return Error::FromErrno();
  m_DataBytes += bytes.size();
  return WriteHeader();
}

Status GrowingWavWriter::Close() {
  if (!m_File) return {};
  Status written = WriteHeader();
  if (std::fclose(m_File) != 0 && written) written = Error::FromErrno();
  m_File = nullptr;
  return written;
}

}  // namespace olvek
