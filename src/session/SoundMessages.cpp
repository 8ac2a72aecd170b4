/*
 * Converts between wire sound messages and audio packets: a received silence message becomes a new
 * silent packet that ignores its payload, and any other message becomes a packet built from its
 * payload.
 */
#include "session/SoundMessages.h"

namespace olvek {

std::unique_ptr<SoundMessage> MakeSoundMessage(const SoundPacket& packet) {
  return std::make_unique<SoundMessage>(packet.payload, packet.silent);
}

std::unique_ptr<SoundPacket> MakePacket(const SoundMessage& message) {
  if (message.Command() == kCmdSilence) {
    auto packet = std::make_unique<SoundPacket>();
    packet->silent = true;
    packet->ZeroIfSilent();
    return packet;
  }
  return std::make_unique<SoundPacket>(message.payload);
}

}  // namespace olvek
