/*
 * Builds a 16-bit mono PCM WAV file in memory and writes it in one pass. WavHeader lays out the
 * fixed 44-byte header, with every number little-endian. WriteWav turns the samples into
 * little-endian bytes, writes the header and then the body, and reports the result of the close as
 * well.
 */
#include "audio/WavWriter.h"

#include <cstdio>
#include <memory>

namespace olvek {

std::vector<uint8_t> WavHeader(uint32_t dataBytes, uint32_t rate) {
  std::vector<uint8_t> h(44, 0);
  size_t at = 0;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) h[at++] = static_cast<uint8_t>(t[i]);
  };
  auto u16 = [&](uint32_t v) {
    h[at++] = static_cast<uint8_t>(v);
    h[at++] = static_cast<uint8_t>(v >> 8);
  };
  // Little-endian, low 16 bits first and each low byte first, so 8000 becomes 40 1F 00 00.
  auto u32 = [&](uint32_t v) {
    u16(v & 0xFFFF);
    u16(v >> 16);
  };
  tag("RIFF");
  // The RIFF size counts everything after its own 8 bytes: the 36 remaining header bytes plus the
  // data, so 1000 samples give 2000 + 36 = 2036.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);         // PCM
  u16(1);         // mono
  u32(rate);
  u32(rate * 2);  // bytes per second
  u16(2);         // block align
  u16(16);        // bits per sample
  tag("data");
  u32(dataBytes);
  return h;
}

Status WriteWav(const std::string& path, const std::vector<int16_t>& samples, uint32_t rate) {
  std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
  if (!file) return Error::FromErrno();
  const auto header = WavHeader(static_cast<uint32_t>(samples.size() * 2), rate);
  std::vector<uint8_t> body;
  body.reserve(samples.size() * 2);
  for (int16_t s : samples) {
    body.push_back(static_cast<uint8_t>(s & 0xFF));
    body.push_back(static_cast<uint8_t>((static_cast<uint16_t>(s) >> 8) & 0xFF));
  }
  if (std::fwrite(header.data(), 1, header.size(), file.get()) != header.size()) return Error::FromErrno();
  if (!body.empty() && std::fwrite(body.data(), 1, body.size(), file.get()) != body.size()) return Error::FromErrno();
  // The file is released before fclose so the deleter does not close it a second time, and a close
  // that reports a failed write fails the call.
  return Status::FromErrno(std::fclose(file.release()) == 0);
}

}  // namespace olvek
