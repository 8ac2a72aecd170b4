#include "app/HeadlessOperator.h"

namespace olvek {
namespace {

std::string OneLine(std::string text) {
  for (auto& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
  return out;
}

}  // namespace

void HeadlessOperator::MessageBox(const std::string& text, MessageIcon icon, const std::string& caption) {
  m_Log.Line(std::string(icon == MessageIcon::Error ? "error" : "message") + (caption.empty() ? "" : " [" + caption + "]") +
             ": " + OneLine(text));
}

bool HeadlessOperator::AskYesNo(const std::string& text) {
  m_Log.Line("question: " + OneLine(text) + " -> No");
  return false;
}

void HeadlessOperator::ShowList(const std::vector<std::string>& lines, int, bool) {
  if (lines == m_List) return;
  m_List = lines;
  std::vector<std::string> shown;
  for (const auto& l : lines) shown.push_back(l.substr(0, l.find('\t')));
  if (lines.size() == 1 && lines[0].find('\t') == std::string::npos)
    m_Log.Line(lines[0]);
  else if (!lines.empty())
    m_Log.Line("stations: " + Join(shown));
}

void HeadlessOperator::ShowRooms(const std::vector<std::string>& rooms, const std::string& current) {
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
