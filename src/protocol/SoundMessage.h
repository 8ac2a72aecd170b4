// 120 ms of voice as six GSM 06.10 frames (command 1), or silence (command 2).
#pragma once

#include "core/SoundPayload.h"
#include "protocol/Msg.h"

namespace olvek {

class SoundMessage : public Msg {
 public:
  SoundMessage() : Msg(kCmdSilence) { payload.fill(0); }
  // The payload is copied whether or not the packet is silent.
  SoundMessage(const SoundPayload& payload, bool silent) : Msg(silent ? kCmdSilence : kCmdSound), payload(payload) {}
  const char* ClassName() const override { return "CSoundMessage"; }
  Status Read(ByteSource& in) override;
  std::string Describe() const override;
  Status Write(ByteSink& out) const override;

  SoundPayload payload;
};

}  // namespace olvek
