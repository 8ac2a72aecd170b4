// 120 ms of voice as six GSM 06.10 frames (command 1), or silence (command 2).
#pragma once

#include <array>
#include <cstdint>

#include "protocol/Msg.h"

namespace olvek {

inline constexpr size_t kSoundPayloadBytes = 198;
using SoundPayload = std::array<uint8_t, kSoundPayloadBytes>;

class CSoundMessage : public CMsg {
 public:
  CSoundMessage() : CMsg(kCmdSilence) { m_Payload.fill(0); }
  // The payload is copied whether or not the packet is silent.
  CSoundMessage(const SoundPayload& payload, bool silent)
      : CMsg(silent ? kCmdSilence : kCmdSound), m_Payload(payload) {}
  const char* ClassName() const override { return "CSoundMessage"; }
  bool Read(int sock, const StopFlag& stop, int& error) override;
  std::string Describe() const override;
  bool Write(int sock, const StopFlag& stop) const override;

  SoundPayload m_Payload;
};

}  // namespace olvek
