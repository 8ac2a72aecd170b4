#include "web/RequestGate.h"

#include <QElapsedTimer>
#include <QTcpSocket>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace olvek {

namespace {

// Descriptors the page leaves to the rest of the gateway, whatever
// MaxClients says: a Qt thread started with none free (a name lookup, an
// HTTP request, a keying board's port) aborts the whole program.
constexpr rlim_t kSpareDescriptors = 128;

// Descriptors are handed out lowest first, so a connection's number tells
// how full the table is.
bool NearlyOutOfDescriptors(qintptr descriptor) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return false;
  return static_cast<rlim_t>(descriptor) + kSpareDescriptors >= limit.rlim_cur;
}

bool Blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v'; }

// The first value of a header, as the HTTP server takes it.
std::optional<QByteArray> HeaderValue(QByteArrayView head, QByteArrayView name) {
  qsizetype line = head.indexOf('\n') + 1;  // past the request line
  while (line > 0 && line < head.size()) {
    const qsizetype next = head.indexOf('\n', line);
    const QByteArrayView text = head.sliced(line, (next < 0 ? head.size() : next) - line);
    const qsizetype colon = text.indexOf(':');
    if (colon > 0 && text.first(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
      return text.sliced(colon + 1).trimmed().toByteArray();
    line = next + 1;
  }
  return std::nullopt;
}

QByteArray Refusal(int code, const char* reason, const char* text) {
  const QByteArray body = QByteArray(text) + "\n";
  return "HTTP/1.1 " + QByteArray::number(code) + " " + reason +
         "\r\nContent-Type: text/plain\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
         QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One connection on its way through the gate; it lives as long as its socket.
// What it reads of the request stays in the socket (a transaction), so the
// HTTP server reads the same bytes again from the start.
class GatedConnection : public QObject {
 public:
  // `handOn` gives the socket to the HTTP server and has the request in
  // it answered; `staysOpen` tells whether the answer goes on.
  GatedConnection(QTcpSocket& socket, RequestLimits limits, std::function<void(QTcpSocket&)> handOn,
                  std::function<bool(const QTcpSocket&)> staysOpen)
      : QObject(&socket),
        m_Socket(socket),
        m_Limits(limits),
        m_HandOn(std::move(handOn)),
        m_StaysOpen(std::move(staysOpen)) {
    m_Since.start();
    // Bytes beyond a head that may still be taken stay in the kernel.
    m_Socket.setReadBufferSize(m_Limits.maxHeadBytes + 1);
    m_Socket.startTransaction();
    m_Deadline.setSingleShot(true);
    connect(&m_Deadline, &QTimer::timeout, this, &GatedConnection::TimedOut);
    m_Deadline.start(m_Limits.headMs);
    connect(&m_Socket, &QIODevice::readyRead, this, &GatedConnection::Arrived);
    connect(&m_Socket, &QIODevice::bytesWritten, this, [this] {
      if (m_Stage == Stage::HandedOn) m_Deadline.start(m_Limits.idleMs);
    });
  }

 private:
  enum class Stage { Head, Body, HandedOn, Refused };

  void Arrived() {
    if (m_Stage == Stage::Head) {
      m_Head += m_Socket.read(m_Limits.maxHeadBytes + 1 - m_Head.size());
      const qsizetype end = HeadEnd();
      if (end == 0) {
        if (m_Head.size() > m_Limits.maxHeadBytes)
          Refuse(431, "Request Header Fields Too Large", "the request's headers are too large");
        return;
      }
      const QByteArrayView head(m_Head.constData(), end);
      if (HeaderValue(head, "Transfer-Encoding")) {
        Refuse(411, "Length Required", "a body needs a Content-Length here");
        return;
      }
      bool number = false;
      const auto body = static_cast<qint64>(HeaderValue(head, "Content-Length").value_or("0").toULongLong(&number));
      if (number && (body < 0 || body > m_Limits.maxBodyBytes)) {
        Refuse(413, "Payload Too Large", "the request's body is too large");
        return;
      }
      m_Needed = end + (number ? body : 0);
      m_Stage = Stage::Body;
      m_Socket.setReadBufferSize(std::max(m_Needed, m_Limits.maxHeadBytes + 1));
      m_Deadline.start(static_cast<int>(std::max<qint64>(0, m_Limits.requestMs - m_Since.elapsed())));
    }
    if (m_Stage == Stage::Body && m_Head.size() + m_Socket.bytesAvailable() >= m_Needed) HandOn();
  }

  // Where the headers end, counted from the first byte received; 0 while
  // they have not, or not within the bound. Blank lines before the request
  // line are skipped and a line may end in LF alone, as the HTTP server
  // reads them, so that both see the same request. Each byte is looked at
  // once, however slowly they come.
  qsizetype HeadEnd() {
    const qsizetype size = std::min<qsizetype>(m_Head.size(), m_Limits.maxHeadBytes);
    while (m_Start < size && Blank(m_Head[m_Start])) ++m_Start;
    for (qsizetype i = std::max(m_Start, m_Scanned - 2); i < size; ++i) {
      if (m_Head[i] != '\n') continue;
      if (i + 1 < size && m_Head[i + 1] == '\n') return i + 2;
      if (i + 2 < size && m_Head[i + 1] == '\r' && m_Head[i + 2] == '\n') return i + 3;
    }
    m_Scanned = size;
    return 0;
  }

  void HandOn() {
    m_Stage = Stage::HandedOn;
    disconnect(&m_Socket, &QIODevice::readyRead, this, nullptr);
    m_Socket.rollbackTransaction();
    m_Head.clear();
    // The request is in; anything after it is not read. (A size of 0 would
    // mean no bound at all.)
    m_Socket.setReadBufferSize(1);
    m_Deadline.start(m_Limits.idleMs);
    m_HandOn(m_Socket);
    // What arrived so far is news to the HTTP server, which listens only
    // from now on; it answers at once.
    QMetaObject::invokeMethod(
        this,
        [this] {
          emit m_Socket.readyRead();
          // Whatever came behind the request is dropped, lest the HTTP
          // server take it for a request that the gate never saw.
          if (!m_Socket.isTransactionStarted()) m_Socket.skip(m_Socket.bytesAvailable());
          if (m_Socket.state() == QAbstractSocket::ConnectedState && !m_StaysOpen(m_Socket))
            m_Socket.disconnectFromHost();
        },
        Qt::QueuedConnection);
  }

  void Refuse(int code, const char* reason, const char* text) {
    m_Stage = Stage::Refused;
    disconnect(&m_Socket, &QIODevice::readyRead, this, nullptr);
    m_Head.clear();
    m_Socket.write(Refusal(code, reason, text));
    m_Socket.disconnectFromHost();
    // A caller that takes not even the refusal is cut off.
    if (m_Socket.state() != QAbstractSocket::UnconnectedState) m_Deadline.start(m_Limits.idleMs);
  }

  void TimedOut() {
    if (m_Stage == Stage::Head || m_Stage == Stage::Body)
      Refuse(408, "Request Timeout", "the request took too long to arrive");
    else
      m_Socket.abort();
  }

  QTcpSocket& m_Socket;
  const RequestLimits m_Limits;
  std::function<void(QTcpSocket&)> m_HandOn;
  std::function<bool(const QTcpSocket&)> m_StaysOpen;
  Stage m_Stage = Stage::Head;
  QByteArray m_Head;        // what was read of the request so far, up to a head's bound
  qsizetype m_Start = 0;    // the request line's first byte, once past blank lines
  qsizetype m_Scanned = 0;  // bytes of the head looked at
  qint64 m_Needed = 0;      // the whole request's bytes, once the head is in
  QElapsedTimer m_Since;
  QTimer m_Deadline;
};

}  // namespace

RequestGate::RequestGate(RequestLimits limits, std::function<bool(const QTcpSocket&)> staysOpen, QObject* parent)
    : QTcpServer(parent), m_Limits(limits), m_StaysOpen(std::move(staysOpen)) {
  m_Resume.setSingleShot(true);
  m_Resume.setInterval(1000);
  connect(&m_Resume, &QTimer::timeout, this, &QTcpServer::resumeAccepting);
  connect(this, &QTcpServer::acceptError, this, [this](QAbstractSocket::SocketError) { m_Resume.start(); });
}

void RequestGate::incomingConnection(qintptr descriptor) {
  if (m_Open >= m_Limits.maxClients || NearlyOutOfDescriptors(descriptor)) {
    ::close(static_cast<int>(descriptor));
    return;
  }
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(descriptor)) {
    ::close(static_cast<int>(descriptor));
    delete socket;
    return;
  }
  ++m_Open;
  connect(socket, &QObject::destroyed, this, [this] { --m_Open; });
  connect(socket, &QAbstractSocket::disconnected, socket, &QObject::deleteLater);
  new GatedConnection(
      *socket, m_Limits, [this](QTcpSocket& ready) { addPendingConnection(&ready); }, m_StaysOpen);
}

}  // namespace olvek
