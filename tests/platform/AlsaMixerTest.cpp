// The mixer side of the ALSA backend. A simple-mixer element needs a control
// device, which only a card's driver gives, so the controls themselves are
// only opened where they cannot be: the failure must be clean.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/Trace.h"
#include "platform/AlsaMixer.h"

namespace olvek {
namespace {

TEST(AlsaMixerNameTest, IsTheControlDeviceOfThePcmsCard) {
  struct Case {
    const char* pcm;
    const char* mixer;
  };
  for (const auto& c : {Case{"default", "default"}, Case{"hw:1,0", "hw:1"}, Case{"plughw:1,0", "hw:1"},
                        Case{"plughw:3", "hw:3"}, Case{"plughw:CARD=Device,DEV=0", "hw:CARD=Device"},
                        Case{"sysdefault:CARD=Device", "hw:CARD=Device"},
                        Case{"front:DEV=0,CARD=PCH", "hw:CARD=PCH"}, Case{"dmix:DEV=0", "default"},
                        Case{"hw:", "default"}, Case{"pulse", "pulse"}, Case{"", ""}})
    EXPECT_EQ(AlsaMixerNameForPcm(c.pcm), c.mixer) << c.pcm;
}

TEST(AlsaMixerControlTest, AMixerThatIsNotThereGivesNoControl) {
  // Card 29 exists on no machine; "" is the sound-card setting without a device.
  for (const char* mixer : {"hw:29", "hw:CARD=NoSuchCard", "no_such_ctl", ""}) {
    auto control = AlsaMixerControl::Open(mixer, AlsaMixerControl::Direction::Capture, {"Mic", "Capture"});
    EXPECT_FALSE(control.Ok()) << mixer;
  }
  // Sound-card setting 0 is no card at all; a device name wins over the
  // setting, and both capture lists (line and microphone) are tried.
  for (const auto& [card, device] :
       {std::pair{0, ""}, std::pair{1, "plughw:CARD=NoSuchCard,DEV=0"}, std::pair{3, "hw:29,0"}}) {
    const SoundCardMixerControls controls = OpenMixerControls(card, device, card == 3);
    EXPECT_EQ(controls.capture, nullptr) << card;
    EXPECT_EQ(controls.output, nullptr) << card;
  }
}

TEST(AlsaMixerControlTest, AlsaLibsComplaintsGoToTheTraceNotToTheUser) {
  std::vector<std::string> lines;
  SetTraceSink([&](std::string_view line) { lines.emplace_back(line); });
  auto control = AlsaMixerControl::Open("hw:29", AlsaMixerControl::Direction::Playback, {"PCM"});
  SetTraceSink({});
  EXPECT_FALSE(control.Ok());
  bool fromAlsa = false;
  for (const auto& line : lines) fromAlsa = fromAlsa || line.find("alsa-lib") != std::string::npos;
  EXPECT_TRUE(fromAlsa) << "alsa-lib's own line about the missing card was not caught";
}

}  // namespace
}  // namespace olvek
