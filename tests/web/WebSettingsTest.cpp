/*
 * Checks how ReadWebSettings reads a settings section, using a section that answers from a map:
 * when the web page turns on, the text and severity of the reason it gives, and how Port, Listen,
 * Password, Hosts and MaxClients are taken. A value that does not read either turns the page off
 * or, for MaxClients, keeps the default and adds a note.
 */
#include <gtest/gtest.h>

#include <map>

#include "web/WebSettings.h"

namespace olvek {
namespace {

// Answers each key from the map: an absent key gives nullopt, and the cases keep that apart from a
// key that is present with an empty value, as with Password "".
struct MapSection : SettingsSection {
  std::map<std::string, std::string> values;
  std::optional<std::string> Value(const std::string& key) const override {
    const auto found = values.find(key);
    if (found == values.end()) return std::nullopt;
    return found->second;
  }
};

// The path that the reading's messages name.
constexpr const char* kFile = "/etc/olvek/olvek.ini";

TEST(WebSettingsTest, TurnsThePageOnOnlyWhereItIsSafeAndSaysWhy) {
  struct Case {
    std::map<std::string, std::string> values;
    bool on;
    const char* why;  // a piece of the log line
  };
  // The page comes on for the loopback address or ::1 without a password. Any other Listen address
  // needs a non-empty Password. Port must be a whole number in TCP range with nothing after it,
  // and Listen must be an IP address, not a name.
  const Case cases[] = {
      {{}, false, "no WEB Port in /etc/olvek/olvek.ini"},
      {{{"Port", "0"}}, false, "Port is 0"},
      {{{"Port", "8080"}}, true, "http://127.0.0.1:8080/"},
      {{{"Port", "8080"}, {"Listen", "::1"}}, true, "::1"},
      {{{"Port", "8080"}, {"Listen", "0.0.0.0"}}, false, "without a WEB Password"},
      {{{"Port", "8080"}, {"Listen", "192.168.1.5"}, {"Password", ""}}, false, "without a WEB Password"},
      {{{"Port", "8080"}, {"Listen", "192.168.1.5"}, {"Password", "pw"}}, true, "192.168.1.5:8080"},
      {{{"Port", "70000"}}, false, "Port=70000 in /etc/olvek/olvek.ini is no TCP port"},
      {{{"Port", "-1"}}, false, "no TCP port"},
      {{{"Port", "99999999999"}}, false, "no TCP port"},
      {{{"Port", "80x"}}, false, "WEB Port=80x in /etc/olvek/olvek.ini is not a number"},
      {{{"Port", "8080 ; page"}}, false, "WEB Port=8080 ; page in /etc/olvek/olvek.ini is not a number"},
      {{{"Port", "8080"}, {"Listen", "gateway.local"}}, false, "no IP address"},
  };
  for (const Case& c : cases) {
    MapSection section;
    section.values = c.values;
    const WebSettingsReading reading = ReadWebSettings(section, kFile);
    SCOPED_TRACE(reading.why);
    EXPECT_EQ(reading.on, c.on);
    EXPECT_NE(reading.why.find(c.why), std::string::npos);
    // A Port of exactly "0" is the one way to turn the page off on purpose: only it gets the "Port
    // is 0" text and, like having no Port at all, no warning, while Port 70000 is off with a
    // warning.
    const bool zero = c.values.count("Port") && c.values.at("Port") == "0";
    EXPECT_EQ(reading.why.find("Port is 0") != std::string::npos, zero) << "only a Port of 0 is told as 0";
    // Asked for and not had is a warning; off as asked, or on, is not.
    EXPECT_EQ(reading.severity == Severity::Warning, !c.on && c.values.count("Port") && !zero);
  }
}

TEST(WebSettingsTest, KeepsWhatTheSectionSays) {
  MapSection section;
  // Hosts is split on commas and spaces and lowercased, with no empty names from the double space:
  // "Gateway.example.org, radio.local  shack" gives three names.
  section.values = {{"Port", "8443"},
                    {"Listen", "10.0.0.2"},
                    {"Password", "secret word"},
                    {"Hosts", "Gateway.example.org, radio.local  shack"},
                    {"MaxClients", "8"}};
  const WebSettingsReading reading = ReadWebSettings(section, kFile);
  const WebSettings& settings = reading.settings;
  EXPECT_EQ(settings.port, 8443);
  EXPECT_EQ(settings.listen, "10.0.0.2");
  EXPECT_EQ(settings.password, "secret word");
  EXPECT_EQ(settings.hosts, (std::vector<std::string>{"gateway.example.org", "radio.local", "shack"}));
  EXPECT_EQ(settings.maxClients, 8);
  EXPECT_TRUE(reading.notes.empty());
}

TEST(WebSettingsTest, AMaxClientsThatDoesNotReadKeepsItsDefaultAndIsTold) {
  // Text, zero, a negative number and a trailing comment each leave MaxClients at 64, keep the
  // page on, and add one note that names the key, the value and the file.
  for (const char* text : {"lots", "0", "-3", "64 ; clients"}) {
    SCOPED_TRACE(text);
    MapSection section;
    section.values = {{"Port", "8080"}, {"MaxClients", text}};
    const WebSettingsReading reading = ReadWebSettings(section, kFile);
    EXPECT_TRUE(reading.on);
    EXPECT_EQ(reading.settings.maxClients, 64);
    ASSERT_EQ(reading.notes.size(), 1u);
    EXPECT_NE(reading.notes[0].find(std::string("WEB MaxClients=") + text + " in " + kFile), std::string::npos)
        << reading.notes[0];
  }
}

}  // namespace
}  // namespace olvek
