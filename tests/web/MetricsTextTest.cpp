// The metrics text, line by line: what each family says of a state set by
// hand, and the format's rules that a scraper holds it to.
#include "web/MetricsText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "core/Version.h"

namespace olvek {
namespace {

// getline drops the empty piece after the trailing newline, so a text ending in '\n' gives no
// empty last line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Whole lines only, so "olvek_stations 3" is not found inside "olvek_stations 30".
bool HasLine(const std::string& text, const std::string& line) {
  for (const auto& each : Lines(text))
    if (each == line) return true;
  return false;
}

// Each family opens with its HELP and then its TYPE, and every sample
// belongs to the family opened last.
TEST(MetricsTextTest, EveryFamilyOpensWithHelpAndTypeAndHoldsItsSamples) {
  GatewayStatus status;
  status.settings.callsign = "QA1BC-L";
  const std::string text = MetricsText(status);
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  // HELP text may hold no backslash or line break, so it never needs escaping.
  const QRegularExpression help(R"(^# HELP ([a-z_]+) [^\n\\]+$)");
  const QRegularExpression type(R"(^# TYPE ([a-z_]+) (gauge|counter)$)");
  // Name, an optional label set whose quoted values allow a backslash only before another
  // character, then an unsigned integer or decimal; a sign, exponent or NaN fails the match.
  const QRegularExpression sample(R"(^([a-z_]+)(\{([a-z]+="([^"\\]|\\.)*",?)+\})? [0-9]+(\.[0-9]+)?$)");
  std::set<std::string> families;
  std::string open;
  bool typed = false;
  // `open` holds the family named by the last HELP and `typed` whether its TYPE has come yet.
  for (const std::string& raw : Lines(text)) {
    SCOPED_TRACE(raw);
    const QString line = QString::fromStdString(raw);
    if (const auto h = help.match(line); h.hasMatch()) {
      open = h.captured(1).toStdString();
      typed = false;
      // insert gives false for a family already opened, which would split its samples into two
      // groups.
      EXPECT_TRUE(families.insert(open).second) << "a second HELP";
    } else if (const auto t = type.match(line); t.hasMatch()) {
      EXPECT_EQ(t.captured(1).toStdString(), open);
      EXPECT_FALSE(typed);
      // A counter exactly when the name ends in _total: olvek_reconnects_total is one,
      // olvek_stations is a gauge.
      EXPECT_EQ(t.captured(2) == "counter", open.ends_with("_total"));
      typed = true;
    } else {
      const auto s = sample.match(line);
      // Any line that is neither HELP nor TYPE must be a sample; the first that is not ends the
      // test.
      ASSERT_TRUE(s.hasMatch()) << "not a sample";
      EXPECT_EQ(s.captured(1).toStdString(), open);
      EXPECT_TRUE(typed);
    }
  }
  // The complete set of families; a family added to or dropped from the text has to change here as
  // well.
  EXPECT_EQ(families, (std::set<std::string>{
                          "olvek_info", "olvek_connected", "olvek_transmitter_keyed", "olvek_squelch_open",
                          "olvek_transmitter_disabled", "olvek_transmit_seconds_total", "olvek_receive_seconds_total",
                          "olvek_room_packets_total", "olvek_reconnects_total", "olvek_device_losses_total",
                          "olvek_stations"}));
}

TEST(MetricsTextTest, EachSampleTellsItsPartOfTheState) {
  struct Case {
    const char* what;
    std::function<void(GatewayStatus&)> set;
    std::vector<std::string> lines;
  };
  // Each case sets part of a fresh status and lists lines that must appear; lines it does not name
  // are not checked.
  const Case cases[] = {
      {"a fresh gateway: every label there, and 0",
       [](GatewayStatus&) {},
       {"olvek_connected 0", "olvek_transmitter_keyed 0", "olvek_squelch_open 0", "olvek_transmitter_disabled 0",
        "olvek_transmit_seconds_total 0.000", "olvek_receive_seconds_total 0.000",
        "olvek_room_packets_total{direction=\"in\"} 0", "olvek_room_packets_total{direction=\"out\"} 0",
        "olvek_reconnects_total 0", "olvek_device_losses_total{device=\"sound\"} 0",
        "olvek_device_losses_total{device=\"keying\"} 0", "olvek_device_losses_total{device=\"cat\"} 0",
        "olvek_device_losses_total{device=\"hid\"} 0", "olvek_device_losses_total{device=\"gpio\"} 0",
        "olvek_stations 0"}},
      {"online, keyed, squelch open, disabled, three stations",
       [](GatewayStatus& s) {
         s.link = LinkState::Online;
         s.keyed = true;
         s.squelchOpen = true;
         s.transmitterDisabled = true;
         s.stations = {{"QA1BC-L", ""}, {"DL2XY", ""}, {"G4ABC", ""}};
       },
       {"olvek_connected 1", "olvek_transmitter_keyed 1", "olvek_squelch_open 1", "olvek_transmitter_disabled 1",
        "olvek_stations 3"}},
      {"connecting is not connected", [](GatewayStatus& s) { s.link = LinkState::Connecting; }, {"olvek_connected 0"}},
      {"the counters, the times exact to the millisecond",
       [](GatewayStatus& s) {
         // 3'600'000'007 ms must print as 3600000.007 and 120 ms as 0.120: the millisecond count
         // over 1000, always three decimals, nothing lost at this size.
         s.counters.transmitMs = 3'600'000'007;  // a thousand hours and 7 ms
         s.counters.sentToRoomMs = 120;
         s.counters.roomPacketsIn = 42;
         s.counters.roomPacketsOut = 1;
         s.counters.reconnects = 2;
         s.counters.deviceLosses[static_cast<size_t>(DeviceKind::Cat)] = 5;
         // Only cat and gpio are set; sound stays 0 and is still expected, as every device label
         // is written.
         s.counters.deviceLosses[static_cast<size_t>(DeviceKind::Gpio)] = 1;
       },
       {"olvek_transmit_seconds_total 3600000.007", "olvek_receive_seconds_total 0.120",
        "olvek_room_packets_total{direction=\"in\"} 42", "olvek_room_packets_total{direction=\"out\"} 1",
        "olvek_reconnects_total 2", "olvek_device_losses_total{device=\"cat\"} 5",
        "olvek_device_losses_total{device=\"gpio\"} 1", "olvek_device_losses_total{device=\"sound\"} 0"}},
      // A callsign comes from a file: quoted as the format requires.
      {"a plain callsign",
       [](GatewayStatus& s) { s.settings.callsign = "QA1BC-L"; },
       {std::string("olvek_info{version=\"") + kVersionText + "\",callsign=\"QA1BC-L\"} 1"}},
      {"a callsign with a quote, a backslash and a line break",
       [](GatewayStatus& s) { s.settings.callsign = "Q\"A\\1\nB"; },
       {std::string("olvek_info{version=\"") + kVersionText + "\",callsign=\"Q\\\"A\\\\1\\nB\"} 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new status for each case, so what one case sets never shows in the next.
    GatewayStatus status;
    c.set(status);
    // In the last case the quote, backslash and line break each come out backslash-escaped inside
    // the label value, so the sample stays on one line.
    const std::string text = MetricsText(status);
    for (const std::string& line : c.lines) EXPECT_TRUE(HasLine(text, line)) << line << "\nin\n" << text;
  }
}

}  // namespace
}  // namespace olvek
