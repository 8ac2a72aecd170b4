/*
 * Keeps the sockets of the open event streams and writes server-sent events to them. Open answers
 * the request and registers the socket. Changed arms one single-shot timer whose delay depends on
 * the aspects changed and the time since the last event. SendState then builds the snapshot once,
 * and Send writes it to every socket, dropping any whose backlog would pass the limit. Drop is
 * also reached from each socket's disconnected signal, and it stops both timers once no stream is
 * left.
 */
#include "web/EventStreams.h"

#include <QHttpServerResponder>
#include <QTcpSocket>

#include <algorithm>

#include "gateway/GatewayState.h"

namespace olvek {

namespace {

// The blank line ends the event, so the browser dispatches it as soon as this frame arrives.
QByteArray Event(const QByteArray& data) { return "data: " + data + "\n\n"; }

}  // namespace

EventStreams::EventStreams(std::function<QByteArray()> snapshot, std::function<bool()> shownChanged,
                           EventStreamLimits limits)
    : m_Snapshot(std::move(snapshot)), m_ShownChanged(std::move(shownChanged)), m_Limits(limits) {
  m_Coalesce.setSingleShot(true);
  connect(&m_Coalesce, &QTimer::timeout, this, &EventStreams::SendState);
  m_KeepAlive.setInterval(m_Limits.keepAliveMs);
  connect(&m_KeepAlive, &QTimer::timeout, this, [this] { Send(": keep-alive\n\n"); });
  m_SinceSent.start();
}

EventStreams::~EventStreams() {
  for (const QPointer<QTcpSocket>& socket : m_Sockets) {
    if (!socket) continue;
    // This is cut first, so that a disconnected signal raised while closing does not reach Drop
    // and change the list during this loop.
    socket->disconnect(this);
    socket->flush();
    socket->disconnectFromHost();
  }
}

void EventStreams::Open(QHttpServerResponder& responder, QTcpSocket* socket) {
  responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
  // No length: the body runs until either side closes.
  responder.writeHeaders({{"Content-Type", "text/event-stream"},
                          {"Cache-Control", "no-store"},
                          {"Connection", "close"}});
  responder.writeBody(Event(m_Snapshot()));
  // The first stream's event is what the next is compared with; with
  // others open, what is due for them is due for it as well.
  if (m_Sockets.empty()) (void)m_ShownChanged();
  m_Sockets.emplace_back(socket);
  connect(socket, &QAbstractSocket::disconnected, this, [this, socket] { Drop(socket); });
  if (!m_KeepAlive.isActive()) m_KeepAlive.start();
}

bool EventStreams::Holds(const QTcpSocket& socket) const {
  return std::any_of(m_Sockets.begin(), m_Sockets.end(),
                     [&socket](const QPointer<QTcpSocket>& held) { return held == &socket; });
}

void EventStreams::Changed(unsigned aspects) {
  if (m_Sockets.empty()) return;
  // When only the meters bit is set, or no bit at all, the wait is the level interval (1000 ms by
  // default). Any other bit gives the change interval (250 ms).
  const int interval = (aspects & ~unsigned{kAspectLevels}) ? m_Limits.changeIntervalMs : m_Limits.levelIntervalMs;
  // If the last event went out 100 ms ago and 250 ms are due, the wait is 150 ms. If it went out 2
  // s ago, the wait is 0 and the timer fires on the next turn of the event loop.
  const int wait = static_cast<int>(std::max<qint64>(0, interval - m_SinceSent.elapsed()));
  // A pending event may come sooner but never later: a level wait with 900 ms left is cut to a
  // change's 150 ms.
  if (!m_Coalesce.isActive() || m_Coalesce.remainingTime() > wait) m_Coalesce.start(wait);
}

void EventStreams::SendState() {
  if (m_Sockets.empty() || !m_ShownChanged()) return;
  Send(Event(m_Snapshot()));
  m_SinceSent.restart();
}

void EventStreams::Send(const QByteArray& frame) {
  m_KeepAlive.start();  // a keep-alive is due only after a quiet spell
  // A copy: dropping a socket changes the list.
  const std::vector<QPointer<QTcpSocket>> sockets = m_Sockets;
  for (const QPointer<QTcpSocket>& socket : sockets) {
    if (!socket) continue;
    // With 250 KiB queued, an 8 KiB frame would pass the default 256 KiB, so that client is
    // dropped.
    if (socket->bytesToWrite() + frame.size() > m_Limits.maxPendingBytes) {
      Drop(socket);
      socket->abort();
      continue;
    }
    socket->write(frame);
  }
}

void EventStreams::Drop(QTcpSocket* socket) {
  if (socket) socket->disconnect(this);
  std::erase_if(m_Sockets, [socket](const QPointer<QTcpSocket>& held) { return !held || held == socket; });
  if (m_Sockets.empty()) {
    m_KeepAlive.stop();
    m_Coalesce.stop();
  }
}

}  // namespace olvek
