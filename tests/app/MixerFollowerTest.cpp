// When the rig setup names another card, the mixer is opened again on it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/MixerFollower.h"

namespace olvek {
namespace {

TEST(MixerFollowerTest, TellsEachChangeOfCardOrPcmOnce) {
  GatewayState state;
  state.Update(kAspectControls, [](GatewayStatus& status) { status.rigSettings.soundCard = 1; });
  std::vector<std::string> opened;
  MixerFollower follower(state, [&](int card, const std::string& device) {
    opened.push_back(std::to_string(card) + " " + device);
  });
  const auto setRig = [&](int card, const char* device, unsigned aspect) {
    state.Update(aspect, [&](GatewayStatus& status) {
      status.rigSettings.soundCard = card;
      status.rigSettings.soundDevice = device;
    });
  };
  setRig(1, "", kAspectControls);          // the card in use: nothing to open
  setRig(2, "", kAspectControls);          // another card
  setRig(2, "", kAspectControls);          // the same again
  setRig(2, "plughw:CARD=USB", kAspectControls);  // a PCM named
  setRig(3, "plughw:CARD=USB", kAspectLink);      // not a settings change: not looked at
  EXPECT_EQ(opened, (std::vector<std::string>{"2 ", "2 plughw:CARD=USB"}));
}

}  // namespace
}  // namespace olvek
