#include "web/StatusJson.h"

#include <QJsonArray>

#include "gateway/ConditioningFields.h"

namespace olvek {

namespace {

constexpr size_t kLogLinesShown = 15;

QString Text(const std::string& text) { return QString::fromStdString(text); }

QJsonObject TotalsJson(const ActivityTotals& totals) {
  return {{"transmitSeconds", static_cast<qint64>(totals.transmitMs / 1000)},
          {"transmissions", totals.transmissions},
          {"shortKeyUps", totals.shortKeyUps}};
}

}  // namespace

QJsonObject StatusJson(const GatewayStatus& status, const ActivityLog& activity) {
  QJsonArray stations;
  for (const Station& station : status.stations)
    stations.append(QJsonObject{{"call", Text(station.callsign)},
                                {"comment", Text(station.comment)},
                                {"talking", !status.talker.empty() && station.callsign == status.talker}});
  const uint32_t now = activity.NowMs();
  QJsonArray heard;
  for (const HeardEntry& entry : activity.LastHeard())
    heard.append(QJsonObject{{"call", Text(entry.callsign)},
                             {"from", entry.fromRadio ? "radio" : "room"},
                             {"secondsAgo", static_cast<qint64>((now - entry.startMs) / 1000)},
                             {"seconds", static_cast<qint64>(entry.durationMs / 1000)},
                             {"ongoing", entry.ongoing}});
  QJsonArray log;
  const size_t skip = status.log.size() > kLogLinesShown ? status.log.size() - kLogLinesShown : 0;
  for (size_t i = skip; i < status.log.size(); ++i) log.append(Text(status.log[i].text));
  QJsonArray devices;
  for (const LostDevice& lost : status.lostDevices) devices.append(Text(LostDeviceText(lost)));
  // Each stage as the D-Bus property of its name, with its text.
  QJsonArray conditioning;
  for (const ConditioningField& field : ConditioningFields(status))
    conditioning.append(QJsonObject{{"name", QString::fromUtf8(field.name)},
                                    {"value", QJsonValue::fromVariant(field.value)},
                                    {"text", Text(field.text)}});
  QJsonArray presets;
  for (const PresetServer& preset : status.settings.presets) presets.append(Text(preset.name));
  return {{"state", QString::fromUtf8(LinkStateName(status.link))},
          {"server", Text(status.server)},
          {"room", Text(status.room)},
          {"port", status.port},
          {"talker", Text(status.talker)},
          {"keyed", status.keyed},
          {"keyedSeconds", static_cast<qint64>(activity.KeyedForMs() / 1000)},
          {"squelch", status.squelchOpen},
          {"txDisabled", status.transmitterDisabled},
          {"inputLevel", status.inputLevel},
          {"outputLevel", status.outputLevel},
          {"conditioning", conditioning},
          {"stations", stations},
          {"lastHeard", heard},
          {"totals", QJsonObject{{"hour", TotalsJson(activity.Totals(ActivityLog::kHourMs))},
                                 {"day", TotalsJson(activity.Totals(ActivityLog::kDayMs))}}},
          {"devices", devices},
          {"presets", presets},
          {"log", log}};
}

}  // namespace olvek
