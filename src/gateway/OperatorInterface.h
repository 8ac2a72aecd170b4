// What the controller shows and asks; the desktop window and the headless
// runner each implement it. Called on the main thread only. It carries
// state, and each implementation renders it its own way.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gateway/StationList.h"

namespace olvek {

enum class MessageIcon { Information, Error };

class OperatorInterface {
 public:
  virtual ~OperatorInterface() = default;

  virtual void MessageBox(const std::string& text, MessageIcon icon, const std::string& caption = {}) = 0;
  // Asks without blocking; `answer` runs on the main thread once the
  // operator has answered (true for Yes).
  virtual void AskYesNo(const std::string& text, std::function<void(bool)> answer) = 0;
  // The stations of the room; `talker` is the talking station's position
  // or -1, and `gatewayTalks` is set while the gateway itself holds the room.
  virtual void ShowStations(const std::vector<Station>& stations, int talker, bool gatewayTalks) = 0;
  // The server's statistics lines, in place of the stations.
  virtual void ShowStatistics(const std::vector<std::string>& lines) = 0;
  // A status text in place of the stations ("Unable to connect to the Server").
  virtual void ShowStatus(const std::string& text) = 0;
  virtual void ShowRooms(const std::vector<std::string>& rooms, const std::string& current) = 0;
  // The status lamp's colour (0..255 each).
  virtual void SetLamp(int red, int green, int blue) = 0;
  virtual void SetCaption(const std::string& caption) = 0;
  // Connect, server, port, callsign and presets enabled when offline;
  // Send, Disconnect and push-to-talk when online.
  virtual void SetOnline(bool online) = 0;
  virtual void SetPushToTalkActive(bool active) = 0;
  // The DTMF digits received so far (empty once they are cleared).
  virtual void ShowDtmfDigits(const std::string& digits) = 0;
  // The VOX box's appearance while DTMF digits arrive (the setting does not change).
  virtual void ShowVoxBox(bool checked) = 0;
  // While online: the next idle tick's number and the seconds until it.
  virtual void ShowIdleCountdown(int nextTick, int seconds) = 0;
  // A line for the log: what the gateway does.
  virtual void Event(const std::string& line) = 0;
};

}  // namespace olvek
