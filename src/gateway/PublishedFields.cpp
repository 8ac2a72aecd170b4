/*
 * Builds the one table of published fields that the faces read. Each entry gives a name, a kind, a
 * mask of the faces that carry it and a lambda reading its value from a GatewayStatus. Some
 * entries also give a metric name, type, help text and optional label. PublishedFields builds the
 * table once, and FindPublishedField searches it by name. FieldSignature, FieldText and
 * FieldMetricValue format a field's QVariant by its kind, and PeakToMeterDbfs turns a sample peak
 * into the meter's dBFS.
 */
#include "gateway/PublishedFields.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>

#include "core/SettingsSection.h"
#include "core/Version.h"

namespace olvek {
namespace {

// What one field shows at most, so that no face grows with what a server or
// a file sent: the longest text, and the most entries of a list.
constexpr qsizetype kMaxText = 256;
// With kMaxText, a list field carries at most 1000 entries of at most 256 characters each.
constexpr qsizetype kMaxEntries = 1000;

// substr bounds the bytes converted, and left bounds the result in UTF-16 units. A 300-byte name
// shows as at most 256 characters.
QString Bounded(const std::string& text) { return QString::fromStdString(text.substr(0, kMaxText)).left(kMaxText); }

// Where the gateway is, or is going: nothing while offline, so that no face
// suggests a room it is not in.
bool Away(const GatewayStatus& s) { return s.link == LinkState::Offline; }

// Counters hold milliseconds, and fields show seconds: 1234 ms becomes 1.234.
QVariant Milliseconds(uint64_t ms) { return static_cast<double>(ms) / 1000.0; }
// Stored as qulonglong, so the QVariant holds an unsigned 64-bit value that FieldText and
// FieldMetricValue read back with toULongLong.
QVariant Counted(uint64_t n) { return static_cast<qulonglong>(n); }

// One function per DeviceKind, indexing deviceLosses, so each losses entry names a function where
// the other entries give a lambda.
template <size_t Kind>
QVariant DeviceLosses(const GatewayStatus& s) {
  return Counted(s.counters.deviceLosses[Kind]);
}

constexpr unsigned kJson = kFaceJson;
constexpr unsigned kLine = kFaceStatusLine;
constexpr unsigned kSignalled = kFaceSignalled;
// The masks combine with |, so an audio field carries both the conditioning bit and the signalled
// bit.
constexpr unsigned kAudio = kFaceConditioning | kFaceSignalled;

const char* const kLossesHelp = "Devices that went away, by kind.";
const char* const kPacketsHelp = "Sound packets from the room (in) and to it (out).";

std::vector<PublishedField> MakeFields() {
  using S = const GatewayStatus&;
  // Server, port, room and talker show empty or 0 while offline. NextAttempt is the reverse: it
  // gives the wall time only while offline and 0 otherwise. ServerVersion is 0 unless online. The
  // two room packet fields share one metric name and differ by the label direction; the losses
  // fields differ by the label device.
  return {
      {"State", "state", "state", FieldKind::Text, kJson | kLine | kSignalled,
       [](S s) -> QVariant { return QString::fromUtf8(LinkStateName(s.link)); }},
      {"Connected", "connected", "connected", FieldKind::Flag, kJson | kSignalled,
       [](S s) -> QVariant { return s.link == LinkState::Online; },
       {"olvek_connected", "gauge", "1 while the gateway is in its room on the server."}},
      {"Callsign", "callsign", "callsign", FieldKind::Text, kJson | kSignalled,
       [](S s) -> QVariant { return Bounded(s.settings.callsign); }},
      {"Version", "version", "version", FieldKind::Text, kJson,
       [](S) -> QVariant { return QString::fromUtf8(kVersionText); }},
      {"ServerVersion", "serverVersion", "server version", FieldKind::Whole, kJson | kSignalled,
       [](S s) -> QVariant { return s.link == LinkState::Online ? s.serverVersion : 0; }},
      {"CurrentServer", "server", "server", FieldKind::Text, kJson | kLine | kSignalled,
       [](S s) -> QVariant { return Away(s) ? QString() : Bounded(s.server) + ':' + QString::number(s.port); }},
      {"CurrentPort", "port", "port", FieldKind::Whole, kJson | kSignalled,
       [](S s) -> QVariant { return Away(s) ? 0 : s.port; }},
      {"CurrentRoom", "room", "room", FieldKind::Text, kJson | kLine | kSignalled,
       [](S s) -> QVariant { return Away(s) ? QString() : Bounded(s.room); }},
      {"Notice", "notice", "notice", FieldKind::Text, kJson | kLine | kSignalled,
       [](S s) -> QVariant { return Bounded(s.statusText); }},
      {"NextAttempt", "nextAttemptMs", "next attempt", FieldKind::WallTime, kJson | kSignalled,
       [](S s) -> QVariant { return static_cast<qlonglong>(Away(s) ? s.nextAttemptWallMs : 0); }},
      {"Talker", "talker", "talker", FieldKind::Text, kJson | kSignalled,
       [](S s) -> QVariant { return Away(s) ? QString() : Bounded(s.talker); }},
      {"Stations", nullptr, "station", FieldKind::TextList, kSignalled,
       [](S s) -> QVariant {
         QStringList calls;
         for (const Station& station : s.stations) {
           // The list stops at kMaxEntries, so 1500 stations give 1000 callsigns while
           // StationCount still reports 1500.
           if (calls.size() == kMaxEntries) break;
           calls << Bounded(station.callsign);
         }
         return calls;
       }},
      {"StationCount", "stationCount", "stations", FieldKind::Count, kJson | kSignalled,
       [](S s) -> QVariant { return Counted(s.stations.size()); },
       {"olvek_stations", "gauge", "Stations in the gateway's room."}},
      // A key that failed is not shown as keyed: the fault says what happened.
      {"Keyed", "keyed", "keyed", FieldKind::Flag, kJson | kSignalled,
       [](S s) -> QVariant { return s.keyed && s.keyingFault.empty(); },
       {"olvek_transmitter_keyed", "gauge", "1 while the transmitter is keyed."}},
      {"KeyingFault", "keyingFault", "keying fault", FieldKind::Text, kJson | kLine | kSignalled,
       [](S s) -> QVariant { return Bounded(s.keyingFault); }},
      {"SquelchOpen", "squelch", "squelch open", FieldKind::Flag, kJson | kSignalled,
       [](S s) -> QVariant { return s.squelchOpen; },
       {"olvek_squelch_open", "gauge", "1 while the receiver's squelch is open."}},
      {"TransmitterDisabled", "txDisabled", "transmitter disabled", FieldKind::Flag, kJson | kLine | kSignalled,
       [](S s) -> QVariant { return s.transmitterDisabled; },
       {"olvek_transmitter_disabled", "gauge", "1 while the transmitter is disabled and never keyed."}},
      {"Devices", "devices", "device", FieldKind::TextList, kJson | kLine | kSignalled,
       [](S s) -> QVariant {
         QStringList lines;
         for (const LostDevice& lost : s.lostDevices) {
           // The same cap as the station list, with each lost device as one line of text.
           if (lines.size() == kMaxEntries) break;
           lines << Bounded(LostDeviceText(lost));
         }
         return lines;
       }},
      {"InputLevel", "inputLevel", "input level", FieldKind::Level, kJson,
       [](S s) -> QVariant { return PeakToMeterDbfs(s.inputLevel); }},
      {"OutputLevel", "outputLevel", "output level", FieldKind::Level, kJson,
       [](S s) -> QVariant { return PeakToMeterDbfs(s.outputLevel); }},

      // The audio conditioning of each path, the squelch tone and its level.
      {"RxHighPass", nullptr, "RxHighPass", FieldKind::Switch, kAudio,
       [](S s) -> QVariant { return s.conditioning.receive.highPass; }},
      {"RxDeemphasis", nullptr, "RxDeemphasis", FieldKind::Switch, kAudio,
       [](S s) -> QVariant { return s.conditioning.receive.deemphasis; }},
      {"RxAgc", nullptr, "RxAgc", FieldKind::Switch, kAudio,
       [](S s) -> QVariant { return s.conditioning.receive.levelControl; }},
      {"TxPreemphasis", nullptr, "TxPreemphasis", FieldKind::Switch, kAudio,
       [](S s) -> QVariant { return s.conditioning.transmit.preemphasis; }},
      {"TxLimit", nullptr, "TxLimit", FieldKind::DbfsOrOff, kAudio,
       [](S s) -> QVariant { return s.conditioning.transmit.limitDbfs; }},
      {"TxCtcssHz", nullptr, "TxCtcssHz", FieldKind::Hz, kAudio,
       [](S s) -> QVariant { return static_cast<double>(s.conditioning.transmit.toneHz); }},
      {"TxCtcssLevel", nullptr, "TxCtcssLevel", FieldKind::Dbfs, kAudio,
       [](S s) -> QVariant { return s.conditioning.transmit.toneLevelDbfs; }},
      {"CtcssHz", nullptr, "CtcssHz", FieldKind::Hz, kAudio,
       [](S s) -> QVariant { return static_cast<double>(s.conditioning.toneSquelchHz); }},
      {"ToneLevel", nullptr, "ToneLevel", FieldKind::Measured, kAudio,
       [](S s) -> QVariant {
         // Gives kNoToneLevel while the tone squelch is off or the level does not rise above it,
         // so FieldText shows "none".
         return s.toneSquelch && s.toneLevelDbfs > kNoToneLevel ? s.toneLevelDbfs : kNoToneLevel;
       }},

      // The counters: each only grows, and is read when asked.
      {"TransmitSeconds", "transmitSecondsTotal", "transmit seconds", FieldKind::Seconds, kJson,
       [](S s) -> QVariant { return Milliseconds(s.counters.transmitMs); },
       {"olvek_transmit_seconds_total", "counter", "Seconds the transmitter was keyed."}},
      {"ReceiveSeconds", "receiveSecondsTotal", "receive seconds", FieldKind::Seconds, kJson,
       [](S s) -> QVariant { return Milliseconds(s.counters.sentToRoomMs); },
       {"olvek_receive_seconds_total", "counter", "Seconds of the receiver's audio sent to the room."}},
      {"RoomPacketsIn", "roomPacketsIn", "room packets in", FieldKind::Count, kJson,
       [](S s) -> QVariant { return Counted(s.counters.roomPacketsIn); },
       {"olvek_room_packets_total", "counter", kPacketsHelp, "direction", "in"}},
      {"RoomPacketsOut", "roomPacketsOut", "room packets out", FieldKind::Count, kJson,
       [](S s) -> QVariant { return Counted(s.counters.roomPacketsOut); },
       {"olvek_room_packets_total", "counter", kPacketsHelp, "direction", "out"}},
      {"Reconnects", "reconnects", "reconnects", FieldKind::Count, kJson,
       [](S s) -> QVariant { return Counted(s.counters.reconnects); },
       {"olvek_reconnects_total", "counter", "Connections made again after the server link was lost."}},
      {"SoundDeviceLosses", "soundDeviceLosses", "sound device losses", FieldKind::Count, kJson,
       DeviceLosses<static_cast<size_t>(DeviceKind::Sound)>,
       {"olvek_device_losses_total", "counter", kLossesHelp, "device", "sound"}},
      {"KeyingPortLosses", "keyingPortLosses", "keying port losses", FieldKind::Count, kJson,
       DeviceLosses<static_cast<size_t>(DeviceKind::Keying)>,
       {"olvek_device_losses_total", "counter", kLossesHelp, "device", "keying"}},
      {"CatLinkLosses", "catLinkLosses", "rig control link losses", FieldKind::Count, kJson,
       DeviceLosses<static_cast<size_t>(DeviceKind::Cat)>,
       {"olvek_device_losses_total", "counter", kLossesHelp, "device", "cat"}},
      {"HidDeviceLosses", "hidDeviceLosses", "HID device losses", FieldKind::Count, kJson,
       DeviceLosses<static_cast<size_t>(DeviceKind::Hid)>,
       {"olvek_device_losses_total", "counter", kLossesHelp, "device", "hid"}},
      {"GpioChipLosses", "gpioChipLosses", "GPIO chip losses", FieldKind::Count, kJson,
       DeviceLosses<static_cast<size_t>(DeviceKind::Gpio)>,
       {"olvek_device_losses_total", "counter", kLossesHelp, "device", "gpio"}},
  };
}

// The format must take exactly one double; snprintf cuts longer output to the 64-byte buffer and
// still ends it with a zero.
std::string Number(double value, const char* format) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

const std::vector<PublishedField>& PublishedFields() {
  // The function-local static is built on the first call and kept for the program's life. The
  // pointers from FindPublishedField therefore stay valid.
  static const std::vector<PublishedField> fields = MakeFields();
  return fields;
}

const PublishedField* FindPublishedField(const std::string& name) {
  // A linear search that returns the first entry with this name, or null when none matches.
  for (const PublishedField& field : PublishedFields())
    if (name == field.name) return &field;
  return nullptr;
}

// The letter follows what each kind's lambda puts in the QVariant. Count holds an unsigned 64-bit
// value and gives "t", WallTime a signed 64-bit value and gives "x", and the list of names gives
// "as". Kinds not listed, such as Text, fall to "s".
const char* FieldSignature(FieldKind kind) {
  switch (kind) {
    case FieldKind::TextList: return "as";
    case FieldKind::Flag:
    case FieldKind::Switch: return "b";
    case FieldKind::Whole:
    case FieldKind::Dbfs:
    case FieldKind::DbfsOrOff:
    case FieldKind::Measured: return "i";
    case FieldKind::Count: return "t";
    case FieldKind::Seconds:
    case FieldKind::Level:
    case FieldKind::Hz: return "d";
    case FieldKind::WallTime: return "x";
    default: return "s";
  }
}

std::string FieldText(const PublishedField& field, const QVariant& value) {
  switch (field.kind) {
    // The entries join with "; ", so two lost devices show on one line.
    case FieldKind::TextList: return value.toStringList().join("; ").toStdString();
    case FieldKind::Flag: return value.toBool() ? "yes" : "no";
    case FieldKind::Switch: return value.toBool() ? "on" : "off";
    case FieldKind::Whole: return std::to_string(value.toLongLong());
    case FieldKind::Count: return std::to_string(value.toULongLong());
    // 1.234 gives "1.234 s", and 2.5 gives "2.500 s".
    case FieldKind::Seconds: return Number(value.toDouble(), "%.3f s");
    case FieldKind::Level: return Number(value.toDouble(), "%.1f dBFS");
    case FieldKind::Dbfs: return std::to_string(value.toInt()) + " dBFS";
    // A negative value is a limit and zero or above means none: -3 gives "-3 dBFS", and 0 gives
    // "off".
    case FieldKind::DbfsOrOff: return value.toInt() < 0 ? std::to_string(value.toInt()) + " dBFS" : "off";
    // Zero or below means no tone. Above zero, SpellDecimal writes the frequency before " Hz".
    case FieldKind::Hz: return value.toDouble() > 0 ? SpellDecimal(value.toDouble()) + " Hz" : "off";
    case FieldKind::Measured:
      return value.toInt() > kNoToneLevel ? std::to_string(value.toInt()) + " dBFS" : "none";
    case FieldKind::WallTime:
      // Milliseconds since the epoch are shown as local time of day. Zero, which NextAttempt gives
      // while not offline, shows "none".
      return value.toLongLong() > 0
                 ? QDateTime::fromMSecsSinceEpoch(value.toLongLong()).toString("HH:mm:ss").toStdString()
                 : "none";
    default: return value.toString().toStdString();
  }
}

// Flags and switches become 1 or 0 and counts stay exact as unsigned integers. Every other kind
// falls through to QVariant's own text.
std::string FieldMetricValue(const PublishedField& field, const QVariant& value) {
  switch (field.kind) {
    case FieldKind::Flag:
    case FieldKind::Switch: return value.toBool() ? "1" : "0";
    case FieldKind::Seconds: return Number(value.toDouble(), "%.3f");  // whole milliseconds, exactly
    case FieldKind::Count: return std::to_string(value.toULongLong());
    default: return value.toString().toStdString();
  }
}

double PeakToMeterDbfs(int peak) {
  // Returns early because log10 of zero has no finite value; silence shows the meter's floor.
  if (peak <= 0) return kMeterFloorDbfs;
  // The peak is taken against a full scale of 32768: 16384 gives 20·log10(0.5) ≈ -6.02, which
  // rounds to -6.0.
  const double dbfs = 20.0 * std::log10(static_cast<double>(peak) / 32768.0);
  // The clamp sends a peak above 32768 to 0 dBFS and any level below the floor to the floor. The
  // rounding keeps one decimal.
  return std::round(std::clamp(dbfs, kMeterFloorDbfs, 0.0) * 10.0) / 10.0;
}

}  // namespace olvek
