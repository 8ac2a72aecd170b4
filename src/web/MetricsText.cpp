#include "web/MetricsText.h"

#include <cinttypes>
#include <cstdio>
#include <initializer_list>
#include <utility>

#include "core/Version.h"

namespace olvek {

namespace {

// A label's value as the format quotes it: a callsign comes from a file
// and may hold anything.
std::string LabelValue(const std::string& text) {
  std::string escaped;
  for (const char c : text) {
    if (c == '\\')
      escaped += "\\\\";
    else if (c == '"')
      escaped += "\\\"";
    else if (c == '\n')
      escaped += "\\n";
    else
      escaped += c;
  }
  return escaped;
}

// Whole milliseconds as seconds, exactly.
std::string Seconds(uint64_t ms) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64 ".%03" PRIu64, ms / 1000, ms % 1000);
  return text;
}

std::string Count(uint64_t n) { return std::to_string(n); }
std::string Flag(bool on) { return on ? "1" : "0"; }

class Family {
 public:
  Family(std::string& out, const char* name, const char* type, const char* help) : m_Out(out), m_Name(name) {
    m_Out += std::string("# HELP ") + name + " " + help + "\n# TYPE " + name + " " + type + "\n";
  }
  void Sample(const std::string& value) { m_Out += m_Name + " " + value + "\n"; }
  void Sample(std::initializer_list<std::pair<const char*, std::string>> labels, const std::string& value) {
    m_Out += m_Name + "{";
    const char* separator = "";
    for (const auto& [label, text] : labels) {
      m_Out += std::string(separator) + label + "=\"" + LabelValue(text) + "\"";
      separator = ",";
    }
    m_Out += "} " + value + "\n";
  }

 private:
  std::string& m_Out;
  std::string m_Name;
};

}  // namespace

std::string MetricsText(const GatewayStatus& status) {
  const Counters& counters = status.counters;
  std::string out;
  Family(out, "olvek_info", "gauge", "The gateway's version and callsign.")
      .Sample({{"version", kVersionText}, {"callsign", status.settings.callsign}}, "1");
  Family(out, "olvek_connected", "gauge", "1 while the gateway is in its room on the server.")
      .Sample(Flag(status.link == LinkState::Online));
  Family(out, "olvek_transmitter_keyed", "gauge", "1 while the transmitter is keyed.").Sample(Flag(status.keyed));
  Family(out, "olvek_squelch_open", "gauge", "1 while the receiver's squelch is open.")
      .Sample(Flag(status.squelchOpen));
  Family(out, "olvek_transmitter_disabled", "gauge", "1 while the transmitter is disabled and never keyed.")
      .Sample(Flag(status.transmitterDisabled));
  Family(out, "olvek_transmit_seconds_total", "counter", "Seconds the transmitter was keyed.")
      .Sample(Seconds(counters.transmitMs));
  Family(out, "olvek_receive_seconds_total", "counter", "Seconds of the receiver's audio sent to the room.")
      .Sample(Seconds(counters.sentToRoomMs));
  Family packets(out, "olvek_room_packets_total", "counter", "Sound packets from the room (in) and to it (out).");
  packets.Sample({{"direction", "in"}}, Count(counters.roomPacketsIn));
  packets.Sample({{"direction", "out"}}, Count(counters.roomPacketsOut));
  Family(out, "olvek_reconnects_total", "counter", "Connections made again after the server link was lost.")
      .Sample(Count(counters.reconnects));
  Family losses(out, "olvek_device_losses_total", "counter", "Devices that went away, by kind.");
  for (size_t kind = 0; kind < kDeviceKinds; ++kind)
    losses.Sample({{"device", DeviceKindName(static_cast<DeviceKind>(kind))}}, Count(counters.deviceLosses[kind]));
  Family(out, "olvek_stations", "gauge", "Stations in the gateway's room.").Sample(Count(status.stations.size()));
  return out;
}

}  // namespace olvek
