// Between sound messages on the wire and sound packets in the audio engine.
#pragma once

#include <memory>

#include "audio/SoundPacket.h"
#include "protocol/SoundMessage.h"

namespace olvek {

// The sound message (command 1) or silence message (command 2) for a packet.
std::unique_ptr<SoundMessage> MakeSoundMessage(const SoundPacket& packet);
// A received sound or silence message as a packet for playback.
std::unique_ptr<SoundPacket> MakePacket(const SoundMessage& message);

}  // namespace olvek
