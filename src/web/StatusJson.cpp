/*
 * Builds the API's JSON object from the state and the activity log. Published fields with the JSON
 * face become top-level keys, and the conditioning stages form an array of their own. Then come
 * the stations, the last-heard entries, the current keying time, the totals for the hour and the
 * day, the newest log lines and the presets. Durations are given as whole seconds.
 */
#include "web/StatusJson.h"

#include <QJsonArray>

#include <algorithm>

#include "core/Severity.h"
#include "gateway/PublishedFields.h"

namespace olvek {

namespace {

constexpr size_t kLogLinesShown = 15;

QString Text(const std::string& text) { return QString::fromStdString(text); }

QJsonObject TotalsJson(const ActivityTotals& totals) {
  // Integer division truncates, so 1999 ms is reported as 1 second.
  return {{"transmitSeconds", static_cast<qint64>(totals.transmitMs / 1000)},
          {"transmissions", totals.transmissions},
          {"shortKeyUps", totals.shortKeyUps}};
}

const char* SeverityName(Severity severity) {
  switch (severity) {
    case Severity::Error: return "error";
    case Severity::Warning: return "warning";
    // Any severity other than error or warning is reported as information.
    default: return "information";
  }
}

}  // namespace

QJsonObject StatusJson(const GatewayStatus& status, const ActivityLog& activity) {
  QJsonObject json;
  // The published fields, as every face shows them; the audio conditioning
  // as a list of its own, each stage as the D-Bus property of its name.
  QJsonArray conditioning;
  for (const PublishedField& field : PublishedFields()) {
    const QVariant value = field.read(status);
    // One field may carry both flags and so appear both here and in the conditioning list.
    if (field.faces & kFaceJson) json.insert(QString::fromUtf8(field.jsonKey), QJsonValue::fromVariant(value));
    if (field.faces & kFaceConditioning)
      conditioning.append(QJsonObject{{"name", QString::fromUtf8(field.name)},
                                      {"value", QJsonValue::fromVariant(value)},
                                      {"text", Text(FieldText(field, value))}});
  }
  json.insert("conditioning", conditioning);

  // What only the page shows, or shows in more detail.
  QJsonArray stations;
  for (const Station& station : status.stations)
    stations.append(QJsonObject{{"call", Text(station.callsign)},
                                {"comment", Text(station.comment)},
                                {"talking", !status.talker.empty() && station.callsign == status.talker}});
  json.insert("stations", stations);
  // The clock is read once, so that every secondsAgo is measured from the same instant; the
  // unsigned difference stays right across the clock's wrap.
  const uint32_t now = activity.NowMs();
  QJsonArray heard;
  for (const HeardEntry& entry : activity.LastHeard())
    heard.append(QJsonObject{{"call", Text(entry.callsign)},
                             {"from", entry.fromRadio ? "radio" : "room"},
                             {"secondsAgo", static_cast<qint64>((now - entry.startMs) / 1000)},
                             {"seconds", static_cast<qint64>(entry.durationMs / 1000)},
                             {"ongoing", entry.ongoing}});
  json.insert("lastHeard", heard);
  json.insert("keyedSeconds", static_cast<qint64>(activity.KeyedForMs() / 1000));
  json.insert("totals", QJsonObject{{"hour", TotalsJson(activity.Totals(ActivityLog::kHourMs))},
                                    {"day", TotalsJson(activity.Totals(ActivityLog::kDayMs))}});
  // Newest first, each with its time.
  QJsonArray log;
  // With 40 lines in the log, 15 are shown; with 3, all three are shown.
  const size_t shown = std::min(status.log.size(), kLogLinesShown);
  for (size_t i = 0; i < shown; ++i) {
    // The last element is the newest, so i = 0 takes index size - 1.
    const LogLine& line = status.log[status.log.size() - 1 - i];
    log.append(QJsonObject{{"wallMs", static_cast<qint64>(line.wallMs)},
                           {"text", Text(line.text)},
                           {"severity", SeverityName(line.severity)}});
  }
  json.insert("log", log);
  QJsonArray presets;
  for (const PresetServer& preset : status.settings.presets)
    presets.append(QJsonObject{{"name", Text(preset.name)}, {"server", Text(preset.server)}, {"room", Text(preset.room)}});
  json.insert("presets", presets);
  return json;
}

}  // namespace olvek
