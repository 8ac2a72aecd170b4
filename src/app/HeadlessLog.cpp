/*
 * Writes a gateway's changing state to a log as plain lines. The constructor observes the state
 * and shows its current log and room at once; each later change calls Show with the changed
 * aspects, which routes to the log, room, audio and status-line parts. Each part keeps the last
 * text it wrote and logs only when the new text differs, so an unchanged status writes nothing.
 */
#include "app/HeadlessLog.h"

#include "gateway/PublishedFields.h"

namespace olvek {
namespace {

// An empty list gives an empty string; {"A", "B"} gives "A, B".
std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

}  // namespace

HeadlessLog::HeadlessLog(const GatewayState& state, Log& log) : m_Log(log) {
  m_Observation = state.Observe([this](const GatewayStatus& status, unsigned aspects) { Show(status, aspects); });
  // Audio and the status line are not shown here, only at their first change.
  Show(state.Status(), kAspectLog | kAspectRoom);
}

void HeadlessLog::Show(const GatewayStatus& status, unsigned aspects) {
  if (aspects & kAspectLog) {
    for (const auto& line : status.log) {
      // Lines numbered at or below the last one written are skipped, so a status that repeats
      // older log lines writes only the new ones.
      if (line.number <= m_LinesWritten) continue;
      m_Log.Line(line.text, line.severity);
      m_LinesWritten = line.number;
    }
  }
  if (aspects & kAspectRoom) ShowRoom(status);
  if (aspects & (kAspectRadio | kAspectLevels)) ShowAudio(status);
  if (aspects & (kAspectLink | kAspectRadio)) ShowStatusLine(status);
}

void HeadlessLog::ShowStatusLine(const GatewayStatus& status) {
  std::string line;
  for (const PublishedField& field : PublishedFields()) {
    if (!(field.faces & kFaceStatusLine)) continue;
    const QVariant value = field.read(status);
    // An empty text or list, or a flag that is off, says nothing; the state
    // is always there.
    const bool flag = field.kind == FieldKind::Flag;
    const std::string text = flag ? std::string() : FieldText(field, value);
    if (flag ? !value.toBool() : text.empty()) continue;
    line += (line.empty() ? "" : ", ") + std::string(field.label) + (flag ? "" : " " + text);
  }
  if (line == m_StatusLine) return;
  m_StatusLine = line;
  m_Log.Line("status: " + line);
}

void HeadlessLog::ShowAudio(const GatewayStatus& status) {
  std::string stages;
  std::string toneLevel;
  for (const PublishedField& field : PublishedFields()) {
    if (!(field.faces & kFaceConditioning)) continue;
    const std::string text = FieldText(field, field.read(status));
    // The tone level is kept out of the stage list and written at most once per squelch opening,
    // below.
    if (std::string(field.name) == "ToneLevel")
      toneLevel = text;
    else
      stages += (stages.empty() ? "" : ", ") + std::string(field.label) + " " + text;
  }
  if (stages != m_Stages) {
    m_Stages = stages;
    m_Log.Line("audio: " + stages);
  }
  // An opening squelch arms the tone line when tone squelch is on; it is written at the first
  // status with a level above kNoToneLevel, then disarmed until the next opening.
  if (status.squelchOpen && !m_SquelchOpen) m_ToneLevelDue = status.toneSquelch;
  m_SquelchOpen = status.squelchOpen;
  if (m_ToneLevelDue && status.toneLevelDbfs > kNoToneLevel) {
    m_ToneLevelDue = false;
    m_Log.Line("squelch tone: " + toneLevel);
  }
}

void HeadlessLog::ShowRoom(const GatewayStatus& status) {
  if (status.stations != m_Stations) {
    m_Stations = status.stations;
    if (!m_Stations.empty()) {
      // A large room is named in part: the log stays readable.
      constexpr size_t kNamed = 20;
      std::vector<std::string> calls;
      for (size_t i = 0; i < m_Stations.size() && i < kNamed; ++i) calls.push_back(m_Stations[i].callsign);
      // With 25 stations the line names the first 20, then " and 5 more".
      const std::string more =
          m_Stations.size() > kNamed ? " and " + std::to_string(m_Stations.size() - kNamed) + " more" : "";
      m_Log.Line("stations: " + Join(calls) + more);
    }
  }
  if (status.activeRooms != m_Rooms) {
    m_Rooms = status.activeRooms;
    if (!m_Rooms.empty()) m_Log.Line("active rooms: " + Join(m_Rooms) + " (in " + status.room + ")");
  }
  if (status.statistics != m_Statistics) {
    m_Statistics = status.statistics;
    for (const auto& line : m_Statistics) m_Log.Line("statistics: " + line);
  }
}

}  // namespace olvek
