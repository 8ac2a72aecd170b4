#include <gtest/gtest.h>

#include "gateway/ControlValues.h"
#include "gateway/Validation.h"

namespace olvek {
namespace {

// The Part's message first; after the link-suffix message, the rule that
// the callsign breaks, since "must end with -L" is not all a gateway
// callsign needs.
TEST(CallsignTest, Rules) {
  const std::string gatewayMessage = "You must enter a valid callsign\n\nGateway Callsigns must end with -L \n\n";
  const std::string startMessage = "Callsign Must start with a Letter or a Number";
  struct Case {
    const char* text;
    const char* accepted;  // the upper-case callsign, or null
    std::string error;
    std::string found;  // as the log says what CALL is
  };
  const std::vector<Case> cases = {
      {"qa1bc-l", "QA1BC-L", "", ""},
      {"QAB1-U", "QAB1-U", "", ""},
      {"QA1BC-L", "QA1BC-L", "", ""},
      {"QA1BCDEF-L", "QA1BCDEF-L", "", ""},  // base of 8, ten characters in all
      {"QA1BC", nullptr, gatewayMessage + "QA1BC: it has no -L or -U.", "is \"QA1BC\""},
      {"qa1bc-x", nullptr, gatewayMessage + "QA1BC-X: it has no -L or -U.", "is \"qa1bc-x\""},
      {"-L", nullptr, startMessage, "is \"-L\""},
      {"QA-L", nullptr, gatewayMessage + "QA-L: it has 2 characters before its \"-\", not 4 to 9.", "is \"QA-L\""},
      {"QABC-L", nullptr, gatewayMessage + "QABC-L: neither its third nor its fourth character is a digit.",
       "is \"QABC-L\""},
      {"Q12-L", nullptr, gatewayMessage + "Q12-L: it has 3 characters before its \"-\", not 4 to 9.",
       "is \"Q12-L\""},
      {"/QA1BC-L", nullptr, startMessage, "is \"/QA1BC-L\""},
      {"", nullptr, "Callsign blank!", "is empty"},
      {"QA1BCDEFG-L", nullptr, "Enter no more than 10 characters.", "is longer than 10 characters"},
  };
  for (const auto& c : cases) {
    const auto check = CheckCallsign(c.text);
    EXPECT_EQ(check.ok, c.accepted != nullptr) << c.text;
    if (c.accepted) {
      EXPECT_EQ(check.callsign, c.accepted);
      continue;
    }
    EXPECT_EQ(check.error, c.error) << c.text;
    EXPECT_EQ(check.found, c.found) << c.text;
  }
}

TEST(RangeTest, PortsAndNumbers) {
  EXPECT_EQ(ParseInRange("10024", 1, 65535), 10024);
  EXPECT_EQ(ParseInRange("1", 1, 65535), 1);
  EXPECT_EQ(ParseInRange("65535", 1, 65535), 65535);
  for (const char* bad : {"0", "70000", "", "12a", "-5", "99999999999999999999"})
    EXPECT_FALSE(ParseInRange(bad, 1, 65535).has_value()) << bad;
  EXPECT_EQ(RangeMessage(1, 65535), "Please enter an integer between 1 and 65535.");
}

// Every field of the window is taken on its own: one that fails its check
// keeps its setting and is reported with its message and key, and every
// other field is taken all the same.
TEST(ApplyControlsTest, EachFieldThatPassesIsTakenAndEachThatFailsKeepsItsSetting) {
  const MainSettings defaults = DefaultMainSettings();
  ControlValues good = ControlsOf(defaults);
  good.callsign = "qa1bc-l";
  good.morseWpm = "25";
  good.courtesyTones = false;
  good.dtmfCommands = true;
  good.squelchSettlingMs = "400";
  good.connectCode = "55";
  {
    MainSettings settings = defaults;
    EXPECT_TRUE(ApplyControls(good, settings).empty());
    EXPECT_EQ(settings.callsign, "QA1BC-L");
    EXPECT_EQ(settings.morseWpm, 25);
    EXPECT_EQ(settings.courtesyTones, 0);
    EXPECT_EQ(settings.dtmfCommands, 1);
    EXPECT_EQ(settings.squelchSettlingMs, 400);
    EXPECT_EQ(settings.connectCode, "55");
  }
  const struct {
    std::string ControlValues::*field;
    const char* value;
    const char* key;
    const char* error;
  } cases[] = {
      {&ControlValues::port, "70000", "PORT", "Please enter an integer between 1 and 65535."},
      {&ControlValues::morseWpm, "100", "WPM", "Please enter an integer between 0 and 99."},
      {&ControlValues::morseFrequency, "299", "FREQ", "Please enter an integer between 300 and 2000."},
      {&ControlValues::morseVolume, "32768", "VOL", "Please enter an integer between 0 and 32767."},
      {&ControlValues::squelchSettlingMs, "-1", "SQUE", "Please enter an integer between 0 and 2147483647."},
  };
  for (const auto& c : cases) {
    MainSettings settings = defaults;
    ControlValues controls = good;
    controls.*c.field = c.value;
    const std::vector<ControlCheck> refused = ApplyControls(controls, settings);
    ASSERT_EQ(refused.size(), 1u) << c.value;
    EXPECT_EQ(refused[0].error, c.error);
    EXPECT_EQ(refused[0].key, c.key);
    EXPECT_EQ(refused[0].field, c.field);
    // The failing field keeps its setting; the others are taken.
    EXPECT_EQ(ControlsOf(settings).*c.field, ControlsOf(defaults).*c.field) << c.value;
    EXPECT_EQ(settings.connectCode, "55") << c.value;
    if (c.field != &ControlValues::morseWpm) {
      EXPECT_EQ(settings.morseWpm, 25) << c.value;
    }
  }
}

}  // namespace
}  // namespace olvek
