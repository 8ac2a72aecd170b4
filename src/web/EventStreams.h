// The open /api/events streams: each gets the state at once, then again after
// every change it shows (a few times a second at most, one event built for
// all of them, and nothing polled while nothing changes), and a keep-alive comment when
// nothing changed for a while. A client that stops reading is dropped before
// its backlog grows large, so one stalled browser cannot eat the gateway's
// memory.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <vector>

class QHttpServerResponder;
class QTcpSocket;

namespace olvek {

// What the streams may cost the gateway, and how often they speak.
struct EventStreamLimits {
  size_t maxStreams = 16;
  qint64 maxPendingBytes = 256 * 1024;  // unsent bytes before a client counts as stalled
  int changeIntervalMs = 250;           // between two events
  int levelIntervalMs = 1000;           // when only the meters moved
  int keepAliveMs = 15000;
};

class EventStreams : public QObject {
 public:
  // `snapshot` gives one event's data: the state as one line of JSON;
  // `shownChanged` whether it shows anything new since it was last asked.
  EventStreams(std::function<QByteArray()> snapshot, std::function<bool()> shownChanged,
               EventStreamLimits limits = {});
  // Closes every stream, sending what is still queued as far as it goes.
  ~EventStreams() override;

  bool Full() const { return m_Sockets.size() >= m_Limits.maxStreams; }
  size_t Count() const { return m_Sockets.size(); }
  bool Holds(const QTcpSocket& socket) const;

  // Answers the request with the stream's headers and the first event, and
  // keeps the socket for the events that follow.
  void Open(QHttpServerResponder& responder, QTcpSocket* socket);
  // The state changed in these aspects: an event follows, coalesced with
  // what else changes meanwhile, if what the page shows has changed.
  void Changed(unsigned aspects);

 private:
  void SendState();
  void Send(const QByteArray& frame);
  void Drop(QTcpSocket* socket);

  std::function<QByteArray()> m_Snapshot;
  std::function<bool()> m_ShownChanged;
  EventStreamLimits m_Limits;
  // The HTTP server owns the sockets and deletes them once they disconnect.
  std::vector<QPointer<QTcpSocket>> m_Sockets;
  QTimer m_Coalesce;
  QTimer m_KeepAlive;
  QElapsedTimer m_SinceSent;
};

}  // namespace olvek
