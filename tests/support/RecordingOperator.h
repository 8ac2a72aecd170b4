// An operator interface that remembers what it was shown.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "gateway/OperatorInterface.h"

namespace olvek::test {

class RecordingOperator : public OperatorInterface {
 public:
  void MessageBox(const std::string& text, MessageIcon, const std::string&) override { messages.push_back(text); }
  bool AskYesNo(const std::string& text) override {
    questions.push_back(text);
    return false;
  }
  void ShowList(const std::vector<std::string>& lines, int selected, bool highlighted) override {
    list = lines;
    listSelected = selected;
    listHighlighted = highlighted;
  }
  void ShowRooms(const std::vector<std::string>& r, const std::string& current) override {
    rooms = r;
    currentRoom = current;
  }
  void SetLamp(int r, int g, int b) override { lamp = {r, g, b}; }
  void SetCaption(const std::string& c) override { caption = c; }
  void SetOnline(bool o) override { online = o; }
  void SetPushToTalkActive(bool a) override { pushToTalk = a; }
  void Event(const std::string& line) override { events.push_back(line); }

  bool Saw(const std::string& part) const {
    for (const auto& e : events)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> messages, questions, list, rooms, events;
  std::string currentRoom, caption;
  int listSelected = -1;
  bool listHighlighted = false;
  bool online = false;
  bool pushToTalk = false;
  std::vector<int> lamp;
};

}  // namespace olvek::test
