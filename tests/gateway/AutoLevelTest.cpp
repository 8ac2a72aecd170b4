// The automatic level control in the gateway, against a mixer control held
// in memory: the rule tick by tick, and the gateway running it by itself
// with no window.
#include <gtest/gtest.h>

#include "gateway/AutoLevel.h"
#include "support/ControllerFixture.h"
#include "support/EventLoop.h"
#include "support/FakeMixerControl.h"

namespace olvek {
namespace {

void Show(GatewayState& state, int inputLevel, bool autoLevel) {
  state.Update(kAspectLevels | kAspectControls, [&](GatewayStatus& status) {
    status.inputLevel = inputLevel;
    status.settings.autoLevel = autoLevel ? 1 : 0;
  });
}

// Nine segments lit turn the volume down by a twentieth of what is left,
// tick after tick; eight leave it; with ALC off nothing moves. A stereo
// control keeps its balance, and a control's own minimum counts as zero.
TEST(AutoLevelTest, TurnsTheCaptureVolumeDownWhileTheLevelIsTooHigh) {
  const struct {
    const char* what;
    int level;
    bool on;
    long minimum, maximum, steps;
    std::vector<long> before;
    std::vector<std::vector<long>> writes;  // one tick each, three ticks
  } cases[] = {
      {"nine segments", 29492, true, 0, 100, 100, {100}, {{95}, {91}, {87}}},
      {"eight segments", 29491, true, 0, 100, 100, {100}, {}},
      {"ALC off", 32767, false, 0, 100, 100, {100}, {}},
      {"stereo keeps the balance", 32767, true, 0, 100, 100, {50, 100}, {{47, 95}, {45, 91}, {43, 87}}},
      {"a control below zero", 32767, true, -50, 50, 100, {50}, {{45}, {41}, {37}}},
      {"at the bottom already", 32767, true, 0, 100, 100, {19}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GatewayState state;
    test::MixerState mixer;
    mixer.values = c.before;
    AutoLevel level(state);
    level.SetControl(std::make_unique<test::FakeMixerControl>(mixer, static_cast<int>(c.before.size()), c.minimum,
                                                              c.maximum, c.steps));
    Show(state, c.level, c.on);
    // Woken only while ALC is on and the level too high.
    EXPECT_EQ(level.Ticking(), c.on && c.level > 29491);
    for (int tick = 0; tick < 3; ++tick) level.Tick();
    EXPECT_EQ(mixer.writes, c.writes);
  }
}

class HeadlessAutoLevelTest : public test::ControllerFixture {};

// No window and no meter: the gateway turns the card's capture volume down
// by itself, at its own pace, while ALC is on.
TEST_F(HeadlessAutoLevelTest, TheGatewayTurnsTheVolumeDownWithNoWindow) {
  Start();
  test::MixerState mixer;
  mixer.values = {100};
  gateway->SetCaptureVolume(std::make_unique<test::FakeMixerControl>(mixer, 1, 0, 100, 100));
  ASSERT_EQ(Status().settings.autoLevel, 1);
  gateway->State().Set(&GatewayStatus::inputLevel, 32767, kAspectLevels);
  ASSERT_TRUE(test::RunUntil([&] { return mixer.writes.size() >= 2; }));
  EXPECT_EQ(mixer.writes[0], std::vector<long>{95});
  EXPECT_EQ(mixer.writes[1], std::vector<long>{91});
}

}  // namespace
}  // namespace olvek
