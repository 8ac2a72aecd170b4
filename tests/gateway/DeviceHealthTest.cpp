#include "gateway/DeviceHealth.h"

#include <gtest/gtest.h>

namespace olvek {
namespace {

std::vector<std::string> LogTexts(const GatewayState& state) {
  std::vector<std::string> texts;
  for (const auto& line : state.Status().log) texts.push_back(line.text);
  return texts;
}

TEST(DeviceHealthTest, OneLineForTheLossAndOneForTheReturnAndTheStateListsWhatIsAway) {
  GatewayState state;
  DeviceHealth devices(state);
  devices.Lost("sound device", "hw:1", "No such device");
  devices.Lost("sound device", "hw:1", "No such device");  // the retries say nothing more
  devices.Lost("keying port", "/dev/ttyUSB0", "Input/output error");
  ASSERT_EQ(state.Status().lostDevices.size(), 2u);
  EXPECT_EQ(state.Status().lostDevices[0], (LostDevice{"sound device", "hw:1", "No such device"}));
  EXPECT_TRUE(devices.IsLost("keying port"));

  devices.Back("sound device");
  devices.Back("sound device");
  devices.Back("rig control link");  // never lost: nothing to say
  ASSERT_EQ(state.Status().lostDevices.size(), 1u);
  EXPECT_EQ(state.Status().lostDevices[0].kind, "keying port");
  EXPECT_EQ(LogTexts(state), (std::vector<std::string>{"sound device lost: hw:1: No such device",
                                                      "keying port lost: /dev/ttyUSB0: Input/output error",
                                                      "sound device back"}));
}

}  // namespace
}  // namespace olvek
