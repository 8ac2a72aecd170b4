/*
 * Turns each operator request into log lines. Messages and statistics are flattened to one line
 * each, and questions are logged and answered No at once. Station and room lists are written only
 * when they differ from the last ones written, and the lamp colour is only stored. ShowStatus
 * forgets the stations, so the next station list is logged even if it is unchanged.
 */
#include "app/HeadlessOperator.h"

namespace olvek {
namespace {

// Line breaks become spaces so a multi-line text stays on one log line: "a\nb" gives "a b".
std::string OneLine(std::string text) {
  for (auto& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  // The separator goes only before later items, so {"x","y"} gives "x, y" and an empty list gives
  // "".
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

}  // namespace

void HeadlessOperator::MessageBox(const std::string& text, MessageIcon icon, const std::string& caption) {
  m_Log.Line(std::string(icon == MessageIcon::Error ? "error" : "message") + (caption.empty() ? "" : " [" + caption + "]") +
             ": " + OneLine(text));
}

void HeadlessOperator::AskYesNo(const std::string& text, std::function<void(bool)> answer) {
  m_Log.Line("question: " + OneLine(text) + " -> No");
  // The answer is given before this returns, so the caller's callback runs inside this call.
  answer(false);
}

void HeadlessOperator::ShowStations(const std::vector<Station>& stations, int, bool) {
  if (stations == m_Stations) return;
  m_Stations = stations;
  // An empty list is remembered but not logged.
  if (stations.empty()) return;
  // A large room is named in part: the log stays readable.
  constexpr size_t kNamed = 20;
  std::vector<std::string> calls;
  for (size_t i = 0; i < stations.size() && i < kNamed; ++i) calls.push_back(stations[i].callsign);
  // With 25 stations the first 20 are named, followed by " and 5 more".
  std::string more = stations.size() > kNamed ? " and " + std::to_string(stations.size() - kNamed) + " more" : "";
  m_Log.Line("stations: " + Join(calls) + more);
}

void HeadlessOperator::ShowStatistics(const std::vector<std::string>& lines) {
  for (const auto& line : lines) m_Log.Line("statistics: " + OneLine(line));
}

void HeadlessOperator::ShowStatus(const std::string& text) {
  m_Stations.clear();
  m_Log.Line(text);
}

void HeadlessOperator::ShowRooms(const std::vector<std::string>& rooms, const std::string& current) {
  // A change of the current room alone, with the same list, writes nothing.
  if (rooms == m_Rooms) return;
  m_Rooms = rooms;
  m_Log.Line("active rooms: " + Join(rooms) + " (in " + current + ")");
}

void HeadlessOperator::SetLamp(int red, int green, int blue) {
  m_Lamp[0] = red;
  m_Lamp[1] = green;
  m_Lamp[2] = blue;
}

}  // namespace olvek
