// One connection to the web page, written byte for byte as the test says,
// so that a test can send what no well-behaved HTTP client would.
#pragma once

#include <QHostAddress>
#include <QTcpSocket>

#include <cstdint>
#include <memory>

#include "support/EventLoop.h"

namespace olvek::test {

class RawHttpClient {
 public:
  explicit RawHttpClient(uint16_t port) {
    QObject::connect(&m_Socket, &QIODevice::readyRead, [this] { m_Received += m_Socket.readAll(); });
    QObject::connect(&m_Socket, &QAbstractSocket::connected, [this] { m_Connected = true; });
    m_Socket.connectToHost(QHostAddress::LocalHost, port);
    RunUntil([this] { return m_Connected || m_Socket.state() == QAbstractSocket::UnconnectedState; });
  }

  // Whether the connection was made (the page may have closed it since).
  bool Connected() const { return m_Connected; }
  void Send(const QByteArray& bytes) {
    m_Socket.write(bytes);
    m_Socket.flush();
  }
  // Whether the page closed the connection within the deadline.
  bool Closed(int deadlineMs = 20000) {
    return RunUntil([this] { return m_Socket.state() == QAbstractSocket::UnconnectedState; }, deadlineMs);
  }
  const QByteArray& Received() const { return m_Received; }
  // The status code of the first answer, or 0.
  int Code() const {
    if (!m_Received.startsWith("HTTP/1.1 ")) return 0;
    return m_Received.mid(9, 3).toInt();
  }
  // The number of answers received.
  qsizetype Answers() const { return m_Received.count("HTTP/1.1 "); }
  void Close() { m_Socket.abort(); }

 private:
  QTcpSocket m_Socket;
  QByteArray m_Received;
  bool m_Connected = false;
};

// Sends `request` on a connection of its own and waits until the page has
// closed it (Closed(0) tells whether it did).
inline std::unique_ptr<RawHttpClient> Exchange(uint16_t port, const QByteArray& request) {
  auto client = std::make_unique<RawHttpClient>(port);
  client->Send(request);
  client->Closed();
  return client;
}

// A request with the page's own address as its Host.
inline QByteArray RequestTo(const char* method, const QByteArray& path, uint16_t port, const QByteArray& more = {}) {
  return QByteArray(method) + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" +
         more + "\r\n";
}

}  // namespace olvek::test
