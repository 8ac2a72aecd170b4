// The station list: one line per station of the room, "callsign, tab,
// comment", sorted, with the talker's line selected; painted blue while the
// gateway itself holds the room. When there are no stations it shows the
// gateway's notice instead ("Unable to connect to the Server"). A device
// that has gone away heads the list with its own line until it is back.
#pragma once

#include <QListWidget>

#include "gateway/GatewayState.h"

namespace olvek {

class StationListView : public QListWidget {
 public:
  explicit StationListView(QWidget* parent = nullptr);

  void Show(const GatewayStatus& status);
  // The background while the gateway talks.
  static QColor TalkingBackground() { return {80, 100, 240}; }

 private:
  void ShowTalking(bool talking);

  bool m_Talking = false;
};

}  // namespace olvek
