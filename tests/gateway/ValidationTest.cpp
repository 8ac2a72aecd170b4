#include <gtest/gtest.h>

#include "gateway/Validation.h"

namespace olvek {
namespace {

TEST(CallsignTest, Rules) {
  const std::string gatewayMessage = "You must enter a valid callsign\n\nGateway Callsigns must end with -L ";
  struct Case {
    const char* text;
    const char* accepted;  // the upper-case callsign, or null
    std::string error;
  };
  const std::vector<Case> cases = {
      {"qa1bc-l", "QA1BC-L", ""},
      {"QAB1-U", "QAB1-U", ""},
      {"QA1BC-L", "QA1BC-L", ""},
      {"QA1BCDEF-L", "QA1BCDEF-L", ""},  // base of 8, ten characters in all
      {"QA1BC", nullptr, gatewayMessage},
      {"QA1BC-X", nullptr, gatewayMessage},
      {"-L", nullptr, "Callsign Must start with a Letter or a Number"},
      {"QA-L", nullptr, gatewayMessage},      // base of 2
      {"QABC-L", nullptr, gatewayMessage},    // no digit in third or fourth place
      {"Q12-L", nullptr, gatewayMessage},     // base of 3
      {"/QA1BC-L", nullptr, "Callsign Must start with a Letter or a Number"},
      {"", nullptr, "Callsign blank!"},
      {"QA1BCDEFG-L", nullptr, "Enter no more than 10 characters."},
  };
  for (const auto& c : cases) {
    const auto check = CheckCallsign(c.text);
    EXPECT_EQ(check.ok, c.accepted != nullptr) << c.text;
    if (c.accepted) EXPECT_EQ(check.callsign, c.accepted);
    else EXPECT_EQ(check.error, c.error) << c.text;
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

}  // namespace
}  // namespace olvek
