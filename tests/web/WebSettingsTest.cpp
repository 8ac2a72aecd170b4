#include <gtest/gtest.h>

#include <map>

#include "web/WebSettings.h"

namespace olvek {
namespace {

struct MapSection : SettingsSection {
  std::map<std::string, std::string> values;
  std::optional<std::string> Value(const std::string& key) const override {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
};

TEST(WebSettingsTest, TurnsThePageOnOnlyWhereItIsSafe) {
  struct Case {
    std::map<std::string, std::string> values;
    bool on;
    const char* why;  // a piece of the log line
  };
  const Case cases[] = {
      {{}, false, "Port is 0"},
      {{{"Port", "8080"}}, true, "http://127.0.0.1:8080/"},
      {{{"Port", "8080"}, {"Listen", "::1"}}, true, "::1"},
      {{{"Port", "8080"}, {"Listen", "0.0.0.0"}}, false, "without a WEB Password"},
      {{{"Port", "8080"}, {"Listen", "192.168.1.5"}, {"Password", ""}}, false, "without a WEB Password"},
      {{{"Port", "8080"}, {"Listen", "192.168.1.5"}, {"Password", "pw"}}, true, "192.168.1.5:8080"},
      {{{"Port", "70000"}}, false, "no TCP port"},
      {{{"Port", "-1"}}, false, "no TCP port"},
      {{{"Port", "80x"}}, false, "Port is 0"},
      {{{"Port", "8080"}, {"Listen", "gateway.local"}}, false, "no IP address"},
  };
  for (const Case& c : cases) {
    MapSection section;
    section.values = c.values;
    const WebSettingsReading reading = ReadWebSettings(section);
    SCOPED_TRACE(reading.why);
    EXPECT_EQ(reading.on, c.on);
    EXPECT_NE(reading.why.find(c.why), std::string::npos);
  }
}

TEST(WebSettingsTest, KeepsWhatTheSectionSays) {
  MapSection section;
  section.values = {{"Port", "8443"}, {"Listen", "10.0.0.2"}, {"Password", "secret word"}};
  const WebSettings settings = ReadWebSettings(section).settings;
  EXPECT_EQ(settings.port, 8443);
  EXPECT_EQ(settings.listen, "10.0.0.2");
  EXPECT_EQ(settings.password, "secret word");
}

}  // namespace
}  // namespace olvek
