// The web page's listening socket. It takes every connection itself and
// hands it to the HTTP server only once a whole request has arrived within
// bounds, so that whoever opens many connections, sends slowly or sends too
// much costs the gateway a few descriptors, bytes and seconds, and never a
// password check. Each connection carries one request (so that each is
// looked at whole here), and is closed once it is answered unless the
// answer goes on (an event stream).
#pragma once

#include <QTcpServer>
#include <QTimer>

#include <cstddef>
#include <functional>

namespace olvek {

struct RequestLimits {
  size_t maxClients = 64;           // open connections of every kind, event streams included
  qint64 maxHeadBytes = 16 * 1024;  // the request line and its headers
  qint64 maxBodyBytes = 64 * 1024;
  int headMs = 10'000;     // from the connection to the end of the headers
  int requestMs = 30'000;  // from the connection to the end of the body
  int idleMs = 30'000;     // once handed on: with nothing sent for this long
};

class RequestGate : public QTcpServer {
 public:
  // `staysOpen` tells an answer that goes on from one that is complete.
  RequestGate(RequestLimits limits, std::function<bool(const QTcpSocket&)> staysOpen, QObject* parent = nullptr);

  // The connections open now, whatever their stage.
  size_t OpenCount() const { return m_Open; }

 protected:
  void incomingConnection(qintptr descriptor) override;

 private:
  RequestLimits m_Limits;
  std::function<bool(const QTcpSocket&)> m_StaysOpen;
  size_t m_Open = 0;
  // Out of descriptors, Qt stops accepting for good; the page comes back
  // once some are free again.
  QTimer m_Resume;
};

}  // namespace olvek
