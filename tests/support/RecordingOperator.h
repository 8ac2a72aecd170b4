// An operator interface that remembers what it was shown.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gateway/OperatorInterface.h"

namespace olvek::test {

class RecordingOperator : public OperatorInterface {
 public:
  void MessageBox(const std::string& text, MessageIcon, const std::string&) override { messages.push_back(text); }
  // Answered later by Answer(), as a window would.
  void AskYesNo(const std::string& text, std::function<void(bool)> answer) override {
    questions.push_back(text);
    pendingAnswer = std::move(answer);
  }
  void ShowStations(const std::vector<Station>& s, int t, bool own) override {
    stations = s;
    talker = t;
    gatewayTalks = own;
    status.clear();
  }
  void ShowStatistics(const std::vector<std::string>& lines) override { statistics = lines; }
  void ShowStatus(const std::string& text) override { status = text; }
  void ShowRooms(const std::vector<std::string>& r, const std::string& current) override {
    rooms = r;
    currentRoom = current;
  }
  void SetLamp(int r, int g, int b) override { lamp = {r, g, b}; }
  void SetCaption(const std::string& c) override { caption = c; }
  void SetOnline(bool o) override { online = o; }
  void SetPushToTalkActive(bool a) override { pushToTalk = a; }
  void ShowDtmfDigits(const std::string& d) override { digits = d; }
  void ShowVoxBox(bool checked) override { voxBox = checked; }
  void ShowIdleCountdown(int next, int seconds) override { idle = {next, seconds}; }
  void Event(const std::string& line) override { events.push_back(line); }

  void Answer(bool yes) {
    auto answer = std::move(pendingAnswer);
    pendingAnswer = nullptr;
    if (answer) answer(yes);
  }
  bool Saw(const std::string& part) const {
    for (const auto& e : events)
      if (e.find(part) != std::string::npos) return true;
    return false;
  }

  std::vector<std::string> messages, questions, statistics, rooms, events;
  std::vector<Station> stations;
  std::function<void(bool)> pendingAnswer;
  std::string currentRoom, caption, status;
  int talker = -1;
  bool gatewayTalks = false;
  bool online = false;
  bool pushToTalk = false;
  std::vector<int> lamp;
  std::string digits;
  bool voxBox = false;
  std::vector<int> idle;
};

}  // namespace olvek::test
