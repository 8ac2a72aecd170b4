// What the controller shows and asks; the desktop window and the headless
// runner each implement it. Called on the main thread only.
#pragma once

#include <string>
#include <vector>

namespace olvek {

enum class MessageIcon { Information, Error };

class OperatorInterface {
 public:
  virtual ~OperatorInterface() = default;

  virtual void MessageBox(const std::string& text, MessageIcon icon, const std::string& caption = {}) = 0;
  virtual bool AskYesNo(const std::string& text) = 0;
  // The main list: station lines ("call\tcomment"), statistics or a status
  // text. `selected` is the talker's line or -1; `highlighted` when the
  // gateway itself is the talker.
  virtual void ShowList(const std::vector<std::string>& lines, int selected, bool highlighted) = 0;
  virtual void ShowRooms(const std::vector<std::string>& rooms, const std::string& current) = 0;
  virtual void SetLamp(int red, int green, int blue) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Connect, server, port, callsign and presets enabled when offline;
  // Send, Disconnect and push-to-talk when online.
  virtual void SetOnline(bool online) = 0;
  virtual void SetPushToTalkActive(bool active) = 0;
  // A line for the log: what the gateway does.
  virtual void Event(const std::string& line) = 0;
};

}  // namespace olvek
