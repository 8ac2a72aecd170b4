/*
 * Tests squelch opened by a CTCSS tone in the receiver audio. The fixture builds a rig through the
 * registry with its own audio tap as receiver audio, and feeds signals to that tap packet by
 * packet. The recorded events then show each open and close. One test checks that only the
 * configured tone opens the squelch whatever TYPE is set. The other checks that a missing or
 * nonstandard tone is logged and never opens it.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio/Signals.h"
#include "core/AudioTap.h"
#include "core/Clock.h"
#include "rig/RecordedRigEvents.h"
#include "rig/RigRegistry.h"
#include "rig/ToneSquelch.h"

namespace olvek {
namespace {

constexpr size_t kPacket = 960;  // 120 ms at 8000 Hz, as the sound card gives it

class ToneSquelchTest : public ::testing::Test {
 protected:
  std::unique_ptr<Rig> Build(const std::map<std::string, std::string>& txCtrl) {
    RigEnvironment environment = recorded.Environment(clock);
    // Pointing receiverAudio at the fixture's tap is what lets Hear reach the rig being built.
    environment.receiverAudio = &tap;
    return RigRegistry().Build(test::TestSection(txCtrl), environment);
  }
  // `seconds` of `signal` (float samples) heard packet by packet.
  void Hear(const std::vector<float>& signal) {
    auto samples = test::ToInt(signal);
    // A one-second signal of 8000 samples thus arrives as about eight packets, as the card would
    // give it.
    test::InPackets(std::span<int16_t>(samples), kPacket, [&](std::span<int16_t> packet) { tap.Heard(packet); });
  }

  ManualClock clock;
  AudioTap tap;
  test::RecordedRigEvents recorded;
};

TEST_F(ToneSquelchTest, OpensOnItsToneOnlyWhateverKeysAndClosesWhenItEndsOrCaptureStops) {
  // An unknown TYPE such as 99 is included, so the tone squelch must not depend on the keying
  // type.
  for (const char* type : {"3", "0", "99"}) {
    SCOPED_TRACE(type);
    // The recorder is shared by every pass, so its events are cleared before each one.
    recorded.squelch.clear();
    auto rig = Build({{"TYPE", type}, {"SQLLINE", "6"}, {"CtcssHz", "88.5"}});
    EXPECT_TRUE(rig->SquelchLineInUse());
    Hear(test::Noise(-30, 1.0));
    Hear(test::Sine(91.5, -20, 1.0));  // the neighbouring tone
    EXPECT_TRUE(recorded.squelch.empty());
    Hear(test::Sine(88.5, -20, 1.0));
    EXPECT_EQ(recorded.squelch, std::vector<bool>{true});
    ASSERT_TRUE(rig->SquelchLevelDbfs());
    EXPECT_NEAR(*rig->SquelchLevelDbfs(), -20, 1.5);
    Hear(std::vector<float>(8000, 0.0f));
    EXPECT_EQ(recorded.squelch, (std::vector<bool>{true, false}));
    Hear(test::Sine(88.5, -20, 1.0));
    tap.Ended();  // the card turns to play
    // Ending the tap closes a squelch that the new tone had just opened, so both steps are
    // recorded.
    EXPECT_EQ(recorded.squelch, (std::vector<bool>{true, false, true, false}));
    rig.reset();
    // Once destroyed, the rig must no longer listen on the tap.
    Hear(test::Sine(88.5, -20, 1.0));  // a rig that is gone hears nothing
    EXPECT_EQ(recorded.squelch.size(), 4u);
  }
}

TEST_F(ToneSquelchTest, WithoutAStandardToneItSaysSoAndNeverOpens) {
  // Each value is rejected, including 88 next to the standard 88.5, text with units and an
  // exponent.
  for (const char* tone : {"", "0", "88", "88.5 Hz", "1e2"}) {
    SCOPED_TRACE(tone);
    recorded.log.clear();
    auto rig = Build({{"SQLLINE", "6"}, {"CtcssHz", tone}});
    EXPECT_EQ(recorded.LogWith("CtcssHz"),
              std::vector<std::string>{
                  "rig keying: SQLLINE=6 (tone squelch) needs CtcssHz, one of the 50 standard tones; the squelch stays "
                  "closed"});
    Hear(test::Sine(88.5, -20, 1.0));
    EXPECT_TRUE(recorded.squelch.empty());
    EXPECT_TRUE(rig->SquelchLineInUse());  // the audio level opens nothing either
    EXPECT_FALSE(rig->SquelchLevelDbfs());
  }
}

}  // namespace
}  // namespace olvek
