// The line under the station list that says at a glance what the gateway
// does: the link (why it is offline, when it tries again), the server and
// room, who talks, a disabled transmitter and the devices that are away.
#pragma once

#include <QLabel>

#include "gateway/GatewayState.h"

namespace olvek {

class StatusLine : public QLabel {
 public:
  explicit StatusLine(QWidget* parent = nullptr);

  void Show(const GatewayStatus& status);
  // The line for `status`, its parts apart by " · ".
  static QString Describe(const GatewayStatus& status);
};

}  // namespace olvek
