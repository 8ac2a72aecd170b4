/*
 * Caches the compact JSON text and a second form, m_Shown, that leaves out the fields the page
 * counts on by itself. ShownChanged compares m_Shown with what it last reported, so events follow
 * only real changes. Text rebuilds when the snapshot is marked stale or after kTimesMs on the
 * activity clock.
 */
#include "web/StatusSnapshot.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "web/StatusJson.h"

namespace olvek {

const QByteArray& StatusSnapshot::Text() {
  // The unsigned difference keeps the age right across the clock's wrap.
  if (m_Stale || m_Activity.NowMs() - m_BuiltAtMs >= kTimesMs) Build();
  return m_Text;
}

bool StatusSnapshot::ShownChanged() {
  (void)Text();
  if (m_Shown == m_LastShown) return false;
  m_LastShown = m_Shown;
  return true;
}

void StatusSnapshot::Build() {
  QJsonObject json = StatusJson(m_State.Status(), m_Activity);
  m_Text = QJsonDocument(json).toJson(QJsonDocument::Compact);
  m_Stale = false;
  m_BuiltAtMs = m_Activity.NowMs();
  ++m_Builds;
  // The page counts these on between two events.
  json.remove("keyedSeconds");
  json.remove("totals");
  QJsonArray heard;
  for (const QJsonValue& entry : json["lastHeard"].toArray()) {
    QJsonObject kept = entry.toObject();
    kept.remove("secondsAgo");
    kept.remove("seconds");
    heard.append(kept);
  }
  json["lastHeard"] = heard;
  m_Shown = QJsonDocument(json).toJson(QJsonDocument::Compact);
}

}  // namespace olvek
