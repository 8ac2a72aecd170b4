// What the web page costs a caller who opens many connections, sends slowly
// or sends too much: real connections on loopback to a page with a gate of
// small limits in front.
#include <gtest/gtest.h>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <unistd.h>

#include <memory>
#include <vector>

#include "support/EventLoop.h"
#include "ui/RecordingCommands.h"
#include "web/RawHttpClient.h"
#include "web/WebServer.h"

namespace olvek {
namespace {

// Each test sets limits or settings first, then calls Serve; commands records each request that
// reached the gateway.
class RequestGateTest : public ::testing::Test {
 protected:
  // The limits and settings are passed at construction, so changes after this call are not seen;
  // Start yields the listening port or nothing.
  void Serve(EventStreamLimits streamLimits = {}) {
    server = std::make_unique<WebServer>(state, commands, settings, clock, streamLimits, limits);
    const auto listening = server->Start();
    ASSERT_TRUE(listening.has_value());
    port = *listening;
  }
  std::unique_ptr<test::RawHttpClient> Connect() {
    auto client = std::make_unique<test::RawHttpClient>(port);
    EXPECT_TRUE(client->Connected());
    return client;
  }
  // A proper request, as a browser sends it, gets its answer.
  int Status() {
    // A real HTTP client, so a test can show the page still answers properly after refusing
    // others.
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/api/status").arg(port))));
    EXPECT_TRUE(test::RunUntil([reply] { return reply->isFinished(); }));
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The reply is deleted before the manager goes out of scope on return.
    delete reply;
    return code;
  }

  WebSettings settings;
  RequestLimits limits;
  ManualClock clock;
  GatewayState state;
  RecordingCommands commands;
  std::unique_ptr<WebServer> server;
  uint16_t port = 0;
};

// Each is refused from what has arrived: the client sends nothing more.
TEST_F(RequestGateTest, OversizedRequestsAreRefusedBeforeTheRestArrives) {
  limits.maxHeadBytes = 4096;
  limits.maxBodyBytes = 1000;
  Serve();
  struct Case {
    const char* what;
    QByteArray sent;
    int code;
  };
  const QByteArray start = "POST /api/connect HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  // The padded header alone passes 4096 bytes; 4097 newlines pass it with no request line at all;
  // a length of 1001 is refused from the header with no body sent; the largest 64-bit length still
  // gets 413; a chunked body gets 411.
  const Case cases[] = {
      {"headers past the bound", start + "X-Pad: " + QByteArray(4096, 'x'), 431},
      {"blank lines past the bound", QByteArray(4097, '\n'), 431},
      {"a body past the bound", start + "Content-Length: 1001\r\n\r\n", 413},
      {"a body of no end", start + "Content-Length: 18446744073709551615\r\n\r\n", 413},
      {"a chunked body", start + "Transfer-Encoding: chunked\r\n\r\n", 411},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto client = test::Exchange(port, c.sent);
    // Closed(0) only reads the state Exchange already waited for.
    ASSERT_TRUE(client->Closed(0));
    EXPECT_EQ(client->Code(), c.code) << client->Received().constData();
    EXPECT_TRUE(client->Received().contains("Connection: close"));
  }
  // No refused request reached the gateway as a command.
  EXPECT_TRUE(commands.sent.empty());
}

TEST_F(RequestGateTest, RequestsUpToTheBoundsAreServedHoweverTheyArrive) {
  limits.maxHeadBytes = 4096;
  limits.maxBodyBytes = 1000;
  Serve();
  const QByteArray start = "POST /api/connect HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 1000\r\nX-Pad: ";
  // The head padded to exactly 4096 bytes, the 4 being the "\r\n\r\n" that ends it, and the body
  // exactly 1000: both at their bounds.
  const QByteArray head = start + QByteArray(4096 - start.size() - 4, 'x') + "\r\n\r\n";
  ASSERT_EQ(head.size(), 4096);
  const QByteArray request = head + QByteArray(1000, 'b');

  const auto whole = test::Exchange(port, request);
  ASSERT_TRUE(whole->Closed(0));
  EXPECT_EQ(whole->Code(), 200) << whole->Received().constData();

  // A byte at a time, with the event loop turning in between.
  auto slow = Connect();
  // Sent in 97-byte pieces, so the head's end and the body are split at odd places across reads.
  for (qsizetype i = 0; i < request.size(); i += 97) {
    slow->Send(request.mid(i, 97));
    test::RunFor(1);
  }
  ASSERT_TRUE(slow->Closed());
  EXPECT_EQ(slow->Code(), 200) << slow->Received().constData();
  // Both the whole and the split request reached the gateway, one Connect each.
  EXPECT_EQ(commands.sent, (std::vector<std::string>{"Connect", "Connect"}));
}

TEST_F(RequestGateTest, RequestsThatTakeTooLongToArriveAreCutOff) {
  // 300 ms for the head, 600 ms for the whole request; each case stalls past one of them and gets
  // 408.
  limits.headMs = 300;
  limits.requestMs = 600;
  Serve();
  struct Case {
    const char* what;
    QByteArray sent;
  };
  const Case cases[] = {
      {"nothing", ""},
      {"headers without their end", "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n"},
      {"a body short of its length",
       "POST /api/connect HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 10\r\n\r\n12345"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto client = test::Exchange(port, c.sent);
    ASSERT_TRUE(client->Closed(0));
    EXPECT_EQ(client->Code(), 408) << client->Received().constData();
  }
  EXPECT_TRUE(commands.sent.empty());
  // A cut-off connection also leaves the server's count.
  EXPECT_TRUE(test::RunUntil([&] { return server->ConnectionCount() == 0; }));
}

TEST_F(RequestGateTest, AnAnsweredConnectionWithNothingSentForTooLongIsClosed) {
  // Idle after 300 ms, while keepAliveMs is 60 s, so the stream is expected to stay quiet past the
  // idle bound.
  limits.idleMs = 300;
  EventStreamLimits quiet;
  quiet.keepAliveMs = 60'000;
  Serve(quiet);
  auto stream = Connect();
  stream->Send(test::RequestTo("GET", "/api/events", port));
  ASSERT_TRUE(test::RunUntil([&] { return server->EventStreamCount() == 1; }));
  ASSERT_TRUE(stream->Closed());
  // The 200 answer came before the close.
  EXPECT_EQ(stream->Code(), 200);
  EXPECT_TRUE(test::RunUntil([&] { return server->EventStreamCount() == 0 && server->ConnectionCount() == 0; }));
}

TEST_F(RequestGateTest, ConnectionsPastTheCapAreClosedAtOnceWhateverTheOthersDo) {
  settings.maxClients = 3;
  // Long head and request times, so the silent and half-sent connections are not cut off during
  // the test.
  limits.headMs = limits.requestMs = 120'000;  // the half-open ones stay for the whole test
  Serve();
  std::vector<std::unique_ptr<test::RawHttpClient>> held;
  held.push_back(Connect());  // silent
  held.push_back(Connect());
  held.back()->Send("GET /api/status HTTP/1.1\r\n");  // half a request
  held.push_back(Connect());
  held.back()->Send(test::RequestTo("GET", "/api/events", port));  // a live page counts too
  ASSERT_TRUE(test::RunUntil([&] { return server->EventStreamCount() == 1; }));
  // Silent, half-sent and streaming connections each count toward the cap of 3.
  ASSERT_EQ(server->ConnectionCount(), 3u);

  // Each extra is accepted by TCP, so Connected holds, but is closed without a single byte of
  // answer, and the count stays 3.
  for (int i = 0; i < 5; ++i) {
    const auto extra = test::Exchange(port, test::RequestTo("GET", "/api/status", port));
    EXPECT_TRUE(extra->Connected());
    ASSERT_TRUE(extra->Closed(0));
    EXPECT_TRUE(extra->Received().isEmpty()) << extra->Received().constData();
  }
  EXPECT_EQ(server->ConnectionCount(), 3u);

  // Freeing one place lets a proper request through again.
  held.front()->Close();
  ASSERT_TRUE(test::RunUntil([&] { return server->ConnectionCount() == 2; }));
  EXPECT_EQ(Status(), 200);
}

// However high MaxClients is set, the page stops short of the descriptor
// limit: a Qt thread that the gateway starts with no descriptor free aborts it.
TEST_F(RequestGateTest, ThePageLeavesDescriptorsToTheRestOfTheGatewayWhateverItsCap) {
  // A cap far above what the descriptors allow, so only the descriptor limit can stop the page
  // here.
  settings.maxClients = 100'000;
  limits.headMs = limits.requestMs = 120'000;
  Serve();
  // Room for 20 descriptors above those in use, besides the page's spare:
  // each connection takes two here, the client's and the page's.
  const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Opening and closing a descriptor finds the lowest free number, where the room counted below
  // begins.
  ASSERT_GE(lowestFree, 0);
  ::close(lowestFree);
  // The destructor restores the saved limit, so it comes back even when an ASSERT returns early.
  struct LoweredLimit {
    explicit LoweredLimit(rlim_t soft) {
      ::getrlimit(RLIMIT_NOFILE, &saved);
      rlimit lowered{soft, saved.rlim_max};
      set = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~LoweredLimit() { ::setrlimit(RLIMIT_NOFILE, &saved); }
    rlimit saved{};
    bool set = false;
  };
  // For example, with lowestFree at 10 the soft limit becomes 158.
  auto limit = std::make_unique<LoweredLimit>(static_cast<rlim_t>(lowestFree) + 128 + 20);
  ASSERT_TRUE(limit->set);

  std::vector<std::unique_ptr<test::RawHttpClient>> clients;
  bool refused = false;
  // Connects until the page closes one, at most 40 times; each waits until the server counts it or
  // it is closed.
  while (!refused && clients.size() < 40) {
    const size_t before = server->ConnectionCount();
    clients.push_back(Connect());
    test::RawHttpClient& client = *clients.back();
    ASSERT_TRUE(test::RunUntil([&] { return server->ConnectionCount() > before || client.Closed(0); }));
    refused = client.Closed(0);
  }
  // Read before the clients close: 20 free descriptors at two per connection allow at most 10.
  const size_t held = server->ConnectionCount();
  clients.clear();
  // The limit is restored before checking that the page serves again.
  limit.reset();
  EXPECT_TRUE(refused);
  EXPECT_LE(held, 10u);
  EXPECT_TRUE(test::RunUntil([&] { return server->ConnectionCount() == 0; }));
  EXPECT_EQ(Status(), 200);
}

// Out of descriptors, Qt's server stops accepting for good; the page
// listens again once some are free.
TEST_F(RequestGateTest, ThePageComesBackAfterTheDescriptorsRanOut) {
  Serve();
  // One listening server, so its acceptError can be watched.
  ASSERT_EQ(server->servers().size(), 1);
  bool refused = false;
  QObject::connect(server->servers().front(), &QTcpServer::acceptError, [&refused] { refused = true; });

  // A request waits in the backlog while every descriptor is taken.
  const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connected and sent before the limit is lowered, so the request waits in the backlog.
  ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  const QByteArray request = test::RequestTo("GET", "/api/status", port);
  ASSERT_EQ(::send(client, request.constData(), static_cast<size_t>(request.size()), MSG_NOSIGNAL), request.size());
  rlimit saved{};
  ::getrlimit(RLIMIT_NOFILE, &saved);
  // The soft limit set just above the client's descriptor, then every free one below it taken with
  // /dev/null until open fails.
  rlimit lowered{static_cast<rlim_t>(client) + 16, saved.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<int> taken;
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
  const bool ranOut = test::RunUntil([&] { return refused; });
  // Descriptors freed and the limit restored before ranOut is asserted, so a failure does not
  // leave the process starved.
  for (int fd : taken) ::close(fd);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_TRUE(ranOut);

  ::fcntl(client, F_SETFL, ::fcntl(client, F_GETFL) | O_NONBLOCK);
  QByteArray answer;
  EXPECT_TRUE(test::RunUntil([&] {
    char buffer[4096];
    const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
    if (n > 0) answer.append(buffer, n);
    return n == 0;
  }));
  ::close(client);
  // The request queued during the shortage is answered once the page accepts again.
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
}

}  // namespace
}  // namespace olvek
