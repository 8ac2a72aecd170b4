#include <gtest/gtest.h>

#include "session/SoundMessages.h"

namespace olvek {
namespace {

TEST(SoundMessagesTest, SilenceAndVoiceBothWays) {
  // A silent packet keeps its payload bytes, but goes out as the one-byte
  // silence message.
  SoundPayload marked;
  marked.fill(0x5A);
  SoundPacket silent(marked);
  silent.silent = true;
  auto message = MakeSoundMessage(silent);
  EXPECT_EQ(message->Command(), kCmdSilence);
  EXPECT_EQ(message->payload, marked);

  auto back = MakePacket(SoundMessage());
  EXPECT_TRUE(back->silent);
  EXPECT_EQ(back->samples, std::vector<int16_t>(960, 0));

  SoundPayload coded;
  coded.fill(0x11);
  auto voice = MakePacket(SoundMessage(coded, false));
  EXPECT_FALSE(voice->silent);
  EXPECT_EQ(voice->payload, coded);
  EXPECT_EQ(MakeSoundMessage(*voice)->Command(), kCmdSound);
}

}  // namespace
}  // namespace olvek
