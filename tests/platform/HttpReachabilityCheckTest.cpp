/*
 * Tests HttpReachabilityCheck against a loopback web server that records each request head and
 * then either answers with a fixed status or stays silent. The Check helper starts one check and
 * confirms that the callback does not fire inside Start. It then runs the event loop until a
 * result arrives and waits a further 50 ms to catch a second report. The tests show that any HTTP
 * status counts as reachable and a redirect is not followed. A refused port, a silent server or a
 * malformed address counts as unreachable within the 300 ms time-out, and Cancel or a second Start
 * silences the earlier callback.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpReachabilityCheck.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"

namespace olvek {
namespace {

// A web server on loopback that answers every request with one status, or,
// with status 0, takes the connection and never says a word.
class LoopbackWebServer {
 public:
  explicit LoopbackWebServer(int status) : m_Status(status) {
    // Listening on port 0 lets the system pick a free port on 127.0.0.1. Url reads that port back
    // through serverPort, so each server built in a test gets its own address.
    m_Server.listen(QHostAddress::LocalHost);
    QObject::connect(&m_Server, &QTcpServer::newConnection, &m_Server, [this] {
      // One newConnection signal can stand for several queued connections, so the loop takes
      // pending sockets until nextPendingConnection returns null.
      while (QTcpSocket* socket = m_Server.nextPendingConnection()) {
        ++connections;
        // With the socket as the context object, this connection goes away when the socket is
        // destroyed.
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(*socket); });
      }
    });
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_Server.serverPort()) + "/check"; }

  int connections = 0;
  std::vector<QByteArray> requests;  // each request's head

 private:
  void Read(QTcpSocket& socket) {
    // A request head can arrive split over several readyRead signals, so bytes pile up in
    // m_Pending until the blank line that ends the head appears.
    m_Pending += socket.readAll();
    const auto end = m_Pending.indexOf("\r\n\r\n");
    if (end < 0) return;
    // The head is kept without its closing CRLFCRLF, which is why the tests search for header
    // lines by their leading \r\n.
    requests.push_back(m_Pending.left(end));
    m_Pending.clear();
    // Status 0 records the request but writes nothing back, so the client has to give up through
    // its own time-out.
    if (m_Status == 0) return;
    // The Location header points away from this server, to port 9. A client that followed the
    // redirect would go there instead of reporting this answer. Content-Length 5 matches the
    // "hello" body.
    socket.write("HTTP/1.1 " + QByteArray::number(m_Status) +
                 " Status\r\nLocation: http://127.0.0.1:9/elsewhere\r\nContent-Type: text/plain\r\n"
                 "Content-Length: 5\r\nConnection: close\r\n\r\nhello");
    socket.disconnectFromHost();
  }

  int m_Status;
  QTcpServer m_Server;
  QByteArray m_Pending;
};

// Runs one check to its end.
std::optional<bool> Check(HttpReachabilityCheck& check, const std::string& url) {
  std::optional<bool> result;
  int calls = 0;
  check.Start(url, [&](bool reachable) {
    result = reachable;
    ++calls;
  });
  EXPECT_FALSE(result.has_value()) << "the result came before the event loop ran";
  EXPECT_TRUE(test::RunUntil([&] { return result.has_value(); }));
  test::RunFor(50);  // a second call would come now
  EXPECT_EQ(calls, 1);
  return result;
}

HttpReachabilityCheck::Options ForTest() {
  HttpReachabilityCheck::Options options;
  options.direct = true;
  // The 300 ms time-out keeps the silent-server case short, and the cancel test waits 500 ms so
  // that it runs past this limit.
  options.timeoutMs = 300;
  return options;
}

TEST(HttpReachabilityCheckTest, AnyHttpAnswerIsReachableAndTheRequestCarriesItsHeaders) {
  for (int status : {200, 302, 404, 500}) {
    SCOPED_TRACE(status);
    LoopbackWebServer server(status);
    HttpReachabilityCheck check(ForTest());
    EXPECT_EQ(Check(check, server.Url()), true);
    ASSERT_EQ(server.requests.size(), 1u);  // a redirect is not followed
    const QByteArray head = server.requests[0];
    EXPECT_TRUE(head.startsWith("GET /check HTTP/1.1\r\n")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nAccept: text/*")) << head.toStdString();
    EXPECT_TRUE(head.contains("\r\nUser-Agent: OLVEK Amateur Radio Internet Gateway")) << head.toStdString();
  }
}

TEST(HttpReachabilityCheckTest, NoConnectionOrNoAnswerIsUnreachable) {
  test::RefusingPort refusing;
  HttpReachabilityCheck check(ForTest());
  // Connecting to the refusing port fails at once, and that failure must still arrive as a single
  // false report after Start returns.
  EXPECT_EQ(Check(check, "http://127.0.0.1:" + std::to_string(refusing.Port()) + "/"), false);

  LoopbackWebServer silent(0);
  EXPECT_EQ(Check(check, silent.Url()), false);
  EXPECT_EQ(silent.requests.size(), 1u);  // it was asked, and kept quiet

  // An address that cannot be parsed must also report false asynchronously and exactly once,
  // because Check asserts both.
  EXPECT_EQ(Check(check, "not a web address"), false);
}

TEST(HttpReachabilityCheckTest, ACancelledCheckNeverReports) {
  LoopbackWebServer server(200);
  HttpReachabilityCheck check(ForTest());
  bool reported = false;
  check.Start(server.Url(), [&](bool) { reported = true; });
  check.Cancel();
  test::RunFor(500);  // past the time-out as well
  EXPECT_FALSE(reported);

  // A second Start drops the first: only the second reports.
  std::vector<int> reports;
  check.Start(server.Url(), [&](bool) { reports.push_back(1); });
  // The second Start comes before the first check can finish, and both target the same server. The
  // 500 ms wait afterwards gives any late report from the dropped first check time to show up.
  check.Start(server.Url(), [&](bool) { reports.push_back(2); });
  EXPECT_TRUE(test::RunUntil([&] { return !reports.empty(); }));
  test::RunFor(500);
  EXPECT_EQ(reports, std::vector<int>{2});
}

}  // namespace
}  // namespace olvek
