/*
 * Renders a status as one label line of parts joined by " · ": the link, server and room, the
 * talker, a disabled transmitter, and each lost device. Show sets the text only when it changes.
 */
#include "ui/StatusLine.h"

#include <QDateTime>

#include "ui/Controls.h"

namespace olvek {
namespace {

QString LinkText(const GatewayStatus& status) {
  // Any state other than Online or Connecting reads as Offline, with its reason and the retry time
  // added.
  switch (status.link) {
    case LinkState::Online: return Text("Online");
    case LinkState::Connecting: return Text("Connecting");
    default: break;
  }
  QString text = Text("Offline");
  if (!status.statusText.empty()) text += Text(": ") + Text(status.statusText);
  // A time of 0 or below means no retry time is known. The time shows in local hh:mm:ss.
  if (status.nextAttemptWallMs > 0)
    text += Text(", next try at ") + QDateTime::fromMSecsSinceEpoch(status.nextAttemptWallMs).toString("hh:mm:ss");
  return text;
}

}  // namespace

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
  setWordWrap(true);
  setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  setFrameShape(QFrame::StyledPanel);
  setToolTip(Text("What the gateway does now: the link (why it is offline and when it tries again), the server "
                  "and room, who talks, and anything that keeps it from working"));
}

void StatusLine::Show(const GatewayStatus& status) {
  const QString text = Describe(status);
  // Identical text returns early, so the label is not reset.
  if (text == this->text()) return;
  setText(text);
  setAccessibleName(text);
}

QString StatusLine::Describe(const GatewayStatus& status) {
  QStringList parts{LinkText(status)};
  // The port and room show whenever a server is named, even if the room is empty, for example
  // "host:5200 / ".
  if (!status.server.empty())
    parts << Text(status.server) + ':' + QString::number(status.port) + Text(" / ") + Text(status.room);
  // The talker is named only while the link is online.
  if (status.link == LinkState::Online && !status.talker.empty()) parts << Text("talking: ") + Text(status.talker);
  if (status.transmitterDisabled) parts << Text("transmitter disabled");
  for (const LostDevice& lost : status.lostDevices) parts << Text(LostDeviceText(lost));
  return parts.join(QStringLiteral(" · "));
}

}  // namespace olvek
