// The web page's API over real HTTP on loopback, against a state set by hand
// and a recording of the commands sent.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

#include "support/EventLoop.h"
#include "ui/RecordingCommands.h"
#include "web/RawHttpClient.h"
#include "web/WebServer.h"

namespace olvek {
namespace {

// One finished reply as Wait copies it out before the reply goes to deleteLater; code is 0 when no
// status line came back.
struct Answer {
  int code = 0;
  QByteArray body;
  QByteArray type;  // Content-Type
};

// Each test sets state, settings or requestLimits first and then calls Serve, because the server
// is built with them; commands records each command an action sends, as text such as "Connect".
class WebServerTest : public ::testing::Test {
 protected:
  // The password goes into settings before the server is made, so an empty one serves without
  // authentication. If Start fails, the ASSERT leaves only Serve, and port stays 0.
  void Serve(const std::string& password = "", EventStreamLimits limits = {}) {
    settings.password = password;
    server = std::make_unique<WebServer>(state, commands, settings, clock, limits, requestLimits);
    const auto listening = server->Start();
    ASSERT_TRUE(listening.has_value());
    port = *listening;
  }

  // Every request goes to the loopback address at the served port. Authorization is set only when
  // given, so by default no credentials are sent.
  QNetworkRequest Request(const QString& path, const QByteArray& authorization = {}) const {
    QNetworkRequest request(QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path)));
    if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
    return request;
  }

  // Runs the event loop until the reply finishes, then reads its status, body and Content-Type.
  // The caller owns the reply, so deleteLater frees it when the loop next runs.
  Answer Wait(QNetworkReply* reply) {
    EXPECT_TRUE(test::RunUntil([reply] { return reply->isFinished(); }));
    Answer answer{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                  reply->rawHeader("Content-Type")};
    reply->deleteLater();
    return answer;
  }
  Answer Get(const QString& path, const QByteArray& authorization = {}) {
    return Wait(network.get(Request(path, authorization)));
  }
  // The body is empty, and Origin is sent only when given; the wrong paths in
  // EachActionSendsItsCommand are posted without one and still get 404.
  Answer Post(const QString& path, const QByteArray& origin = {}, const QByteArray& authorization = {}) {
    QNetworkRequest request = Request(path, authorization);
    if (!origin.isEmpty()) request.setRawHeader("Origin", origin);
    return Wait(network.post(request, QByteArray()));
  }
  // The origin the page itself comes from: the scheme, the loopback address and the served port,
  // with no path.
  QByteArray OwnOrigin() const { return QString("http://127.0.0.1:%1").arg(port).toLatin1(); }

  WebSettings settings;
  RequestLimits requestLimits;
  // The clock moves only by hand, so durations in the status are exact: an Advance of 3000 shows
  // as 3 seconds.
  ManualClock clock;
  GatewayState state;
  RecordingCommands commands;
  std::unique_ptr<WebServer> server;
  QNetworkAccessManager network;
  uint16_t port = 0;
};

TEST_F(WebServerTest, StatusGivesTheStateAsJson) {
  state.Update(kAspectLink | kAspectRoom | kAspectRadio, [](GatewayStatus& s) {
    s.link = LinkState::Online;
    s.server = "vyra.example.org";
    s.port = 5200;
    s.room = "LOUNGE";
    s.stations = {{"DL2XY", "Berlin"}, {"G4ABC", "at home"}};
    s.squelchOpen = true;
    s.transmitterDisabled = true;
    s.lostDevices = {{"sound device", "hw:1", "No such device"}};
  });
  Serve();
  // Keyed after Serve and before the clock moves, so the whole Advance of 3000 counts as transmit
  // time: keyedSeconds and the hour's transmitSeconds both come out as 3.
  state.Update(kAspectRoom | kAspectRadio, [](GatewayStatus& s) {
    s.talker = "G4ABC";
    s.keyed = true;
  });
  clock.Advance(3000);

  const Answer answer = Get("/api/status");
  ASSERT_EQ(answer.code, 200);
  const QJsonObject json = QJsonDocument::fromJson(answer.body).object();
  EXPECT_EQ(json["state"].toString(), "online");
  EXPECT_EQ(json["server"].toString(), "vyra.example.org");
  EXPECT_EQ(json["port"].toInt(), 5200);
  EXPECT_EQ(json["room"].toString(), "LOUNGE");
  EXPECT_EQ(json["talker"].toString(), "G4ABC");
  EXPECT_TRUE(json["keyed"].toBool());
  EXPECT_EQ(json["keyedSeconds"].toInt(), 3);
  EXPECT_TRUE(json["squelch"].toBool());
  EXPECT_TRUE(json["txDisabled"].toBool());
  // Each lost device becomes one line: its name, "lost: ", the device, then the error.
  EXPECT_EQ(json["devices"].toArray(), QJsonArray{"sound device lost: hw:1: No such device"});
  const QJsonArray stations = json["stations"].toArray();
  ASSERT_EQ(stations.size(), 2);
  EXPECT_EQ(stations[0].toObject()["call"].toString(), "DL2XY");
  EXPECT_EQ(stations[0].toObject()["comment"].toString(), "Berlin");
  // talking is set on the station whose call equals the talker, so only G4ABC, the second station,
  // has it.
  EXPECT_FALSE(stations[0].toObject()["talking"].toBool());
  EXPECT_TRUE(stations[1].toObject()["talking"].toBool());
  const QJsonArray heard = json["lastHeard"].toArray();
  ASSERT_EQ(heard.size(), 1);
  EXPECT_EQ(heard[0].toObject()["call"].toString(), "G4ABC");
  EXPECT_EQ(heard[0].toObject()["from"].toString(), "room");
  EXPECT_EQ(json["totals"].toObject()["hour"].toObject()["transmitSeconds"].toInt(), 3);
}

TEST_F(WebServerTest, EachActionSendsItsCommand) {
  state.Update(kAspectControls, [](GatewayStatus& s) {
    s.settings.presets = {PresetServer{"", 5200, "A", "a.example", "first"},
                          PresetServer{"", 5200, "B", "b.example", "second"}};
  });
  Serve();
  struct Case {
    const char* path;
    std::vector<std::string> sent;
  };
  // Preset indices count from zero, so with two presets "/api/preset/1" is the second one and
  // "/api/preset/2" below is out of range.
  const Case cases[] = {
      {"/api/connect", {"Connect"}},
      {"/api/disconnect", {"Disconnect"}},
      {"/api/tx-disable", {"SetTransmitterDisabled 1"}},
      {"/api/tx-enable", {"SetTransmitterDisabled 0"}},
      {"/api/preset/1", {"UsePreset 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared for each case, so that every case sees only the commands its own POST sent.
    commands.sent.clear();
    EXPECT_EQ(Post(c.path, OwnOrigin()).code, 200);
    EXPECT_EQ(commands.sent, c.sent);
  }

  commands.sent.clear();
  // An index past the presets, text, a negative number and an unknown action each answer 404 and
  // send no command.
  for (const char* wrong : {"/api/preset/2", "/api/preset/x", "/api/preset/-1", "/api/explode"})
    EXPECT_EQ(Post(wrong).code, 404) << wrong;
  EXPECT_TRUE(commands.sent.empty());
}

TEST_F(WebServerTest, ACrossSitePostIsRefused) {
  Serve();
  // Each refused origin differs from OwnOrigin in one way: the host, the port, the opaque "null"
  // origin, or the scheme.
  for (const QByteArray& origin : {QByteArray("http://evil.example"), QByteArray("http://127.0.0.1:1"),
                                   QByteArray("null"), QByteArray("https://127.0.0.1")}) {
    EXPECT_EQ(Post("/api/tx-enable", origin).code, 403) << origin.constData();
  }
  EXPECT_TRUE(commands.sent.empty());
  EXPECT_EQ(Post("/api/tx-enable", OwnOrigin()).code, 200);
  EXPECT_EQ(commands.sent.size(), 1u);
}

TEST_F(WebServerTest, APasswordGuardsEveryPath) {
  Serve("s3cret");
  // Basic authentication wants the user name olvek with the set password. A wrong part answers 401
  // on every path, unknown ones too, so a path's existence is not shown before the check.
  const QByteArray right = "Basic " + QByteArray("olvek:s3cret").toBase64();
  const QByteArray wrongPassword = "Basic " + QByteArray("olvek:s3cre").toBase64();
  const QByteArray wrongUser = "Basic " + QByteArray("admin:s3cret").toBase64();
  for (const QString& path :
       {QString("/"), QString("/api/status"), QString("/api/events"), QString("/metrics"), QString("/nothing")}) {
    EXPECT_EQ(Get(path).code, 401) << path.toStdString();
    EXPECT_EQ(Get(path, wrongPassword).code, 401) << path.toStdString();
    EXPECT_EQ(Get(path, wrongUser).code, 401) << path.toStdString();
  }
  EXPECT_EQ(Post("/api/connect", OwnOrigin(), wrongPassword).code, 401);
  EXPECT_TRUE(commands.sent.empty());

  EXPECT_EQ(Get("/api/status", right).code, 200);
  const Answer metrics = Get("/metrics", right);
  EXPECT_EQ(metrics.code, 200);
  // The content type of the Prometheus text exposition format.
  EXPECT_EQ(metrics.type, "text/plain; version=0.0.4; charset=utf-8");
  // Nothing is connected in the hand-set state, so the gauge reads 0; the newlines on both sides
  // make the whole line match.
  EXPECT_TRUE(metrics.body.contains("\nolvek_connected 0\n")) << metrics.body.constData();
  EXPECT_EQ(Post("/api/connect", OwnOrigin(), right).code, 200);
  EXPECT_EQ(commands.sent, std::vector<std::string>{"Connect"});
}

TEST_F(WebServerTest, ServesThePageWithItsLiveFields) {
  Serve();
  const Answer page = Get("/");
  ASSERT_EQ(page.code, 200);
  for (const char* field : {"state", "server", "room", "talker", "keyed", "squelch", "devices"})
    EXPECT_TRUE(page.body.contains(QByteArray("data-field=\"") + field + "\"")) << field;
  EXPECT_TRUE(page.body.contains("/api/events"));
  EXPECT_TRUE(page.body.contains("/api/status"));  // where live events cannot be had
  EXPECT_EQ(Get("/missing").code, 404);
}


// The whole events a stream has brought so far, each as its JSON object.
std::vector<QJsonObject> Events(const QByteArray& received) {
  std::vector<QJsonObject> events;
  // Only text before the last blank line is complete, so a half-received event waits for a later
  // call: for "data: {a}\n\ndata: {b" only {a} is parsed. Each event is one "data: " line and
  // mid(6) drops that prefix; keep-alive comment lines are skipped.
  for (const QByteArray& block : received.left(received.lastIndexOf("\n\n")).split('\n')) {
    if (!block.startsWith("data: ")) continue;
    QJsonParseError error;
    const QJsonDocument json = QJsonDocument::fromJson(block.mid(6), &error);
    // A line that does not parse fails the test but still adds an empty object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << block.constData();
    events.push_back(json.object());
  }
  return events;
}

TEST_F(WebServerTest, EventsBringTheStateAtOnceThenAfterEachChangeUntilShutdown) {
  Serve("s3cret");
  const QByteArray right = "Basic " + QByteArray("olvek:s3cret").toBase64();
  QNetworkReply* reply = network.get(Request("/api/events", right));
  QByteArray received;
  QObject::connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });

  // The first event comes with no change at all and carries the current state, where nobody is
  // talking yet.
  ASSERT_TRUE(test::RunUntil([&] { return Events(received).size() == 1; }));
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  EXPECT_TRUE(reply->header(QNetworkRequest::ContentTypeHeader).toString().startsWith("text/event-stream"));
  EXPECT_EQ(Events(received)[0]["talker"].toString(), "");
  EXPECT_EQ(server->EventStreamCount(), 1u);

  state.Update(kAspectRoom | kAspectRadio, [](GatewayStatus& s) {
    s.talker = "G4ABC";
    s.keyed = true;
  });
  ASSERT_TRUE(test::RunUntil([&] { return Events(received).size() == 2; }));
  EXPECT_EQ(Events(received)[1]["talker"].toString(), "G4ABC");
  EXPECT_TRUE(Events(received)[1]["keyed"].toBool());

  // A burst of changes comes as fewer events, the last with the final state.
  for (int i = 0; i < 20; ++i)
    state.Update(kAspectRoom, [i](GatewayStatus& s) { s.talker = "T" + std::to_string(i); });
  ASSERT_TRUE(test::RunUntil([&] { return Events(received).back()["talker"].toString() == "T19"; }));
  // Two events so far, plus one for each of the 20 changes, would be 22.
  EXPECT_LT(Events(received).size(), 2u + 20u);

  // Destroying the server ends the open stream, and the client sees the reply finish.
  server.reset();
  EXPECT_TRUE(test::RunUntil([&] { return reply->isFinished(); }));
  reply->deleteLater();
}

TEST_F(WebServerTest, EventStreamsBeyondTheCapAreRefused) {
  EventStreamLimits limits;
  limits.maxStreams = 1;
  Serve("", limits);
  QNetworkReply* first = network.get(Request("/api/events"));
  // The GET is asynchronous, so the test waits until the server has counted the stream before it
  // tries a second.
  ASSERT_TRUE(test::RunUntil([&] { return server->EventStreamCount() == 1; }));
  EXPECT_EQ(Get("/api/events").code, 503);

  // A page that goes away frees its place.
  first->abort();
  // Aborting closes the connection; the count falling to 0 shows that the server noticed, and the
  // next stream is then let in.
  first->deleteLater();
  ASSERT_TRUE(test::RunUntil([&] { return server->EventStreamCount() == 0; }));
  QNetworkReply* next = network.get(Request("/api/events"));
  EXPECT_TRUE(test::RunUntil([&] { return server->EventStreamCount() == 1; }));
  next->abort();
  next->deleteLater();
}

TEST_F(WebServerTest, AQuietStreamGetsKeepAliveComments) {
  EventStreamLimits limits;
  // A 50 ms period lets two comments arrive quickly; Events ignores them because they do not begin
  // with "data: ".
  limits.keepAliveMs = 50;
  Serve("", limits);
  QNetworkReply* reply = network.get(Request("/api/events"));
  QByteArray received;
  QObject::connect(reply, &QNetworkReply::readyRead, [&] { received += reply->readAll(); });
  ASSERT_TRUE(test::RunUntil([&] { return received.count(": keep-alive\n\n") >= 2; }));
  EXPECT_EQ(Events(received).size(), 1u) << "nothing changed, so no second event";
  reply->abort();
  reply->deleteLater();
}

TEST_F(WebServerTest, AClientThatStopsReadingIsDroppedWhileOthersKeepTheirStream) {
  EventStreamLimits limits;
  limits.maxPendingBytes = 64 * 1024;
  limits.changeIntervalMs = 0;
  Serve("", limits);

  QNetworkReply* reader = network.get(Request("/api/events"));
  QByteArray read;
  QObject::connect(reader, &QNetworkReply::readyRead, [&] { read += reader->readAll(); });

  // Takes a few bytes and then nothing: what the server sends piles up.
  QTcpSocket stalled;
  // A one-byte read buffer that is never read, plus a 4096-byte kernel buffer, so the socket soon
  // takes nothing more and the server's unsent bytes grow past the 64 KiB limit.
  stalled.setReadBufferSize(1);
  stalled.setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
  stalled.connectToHost(QHostAddress::LocalHost, port);
  ASSERT_TRUE(stalled.waitForConnected(5000));
  stalled.write("GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  ASSERT_TRUE(test::RunUntil([&] { return server->EventStreamCount() == 2; }));

  // Big events, so that the kernel's buffers fill in a few rounds.
  const std::string line(1000, 'x');
  int changes = 0;
  const bool dropped = test::RunUntil(
      [&] {
        // Each round adds a line of 1000 characters and trims the log to 40 entries, so every
        // event stays large while the state stays bounded; the rounds go on for at most 20000 ms.
        state.Update(kAspectLog, [&](GatewayStatus& s) {
          s.log.push_back({static_cast<uint64_t>(++changes), 0, line});
          if (s.log.size() > 40) s.log.pop_front();
        });
        // The stalled client's stream is the one that ends, leaving the reader's.
        return server->EventStreamCount() == 1;
      },
      20000);
  ASSERT_TRUE(dropped) << "after " << changes << " changes";

  // Only what arrives after this point is checked. If the offset falls inside an event, the
  // fragment lacks the "data: " prefix and Events skips it.
  const size_t before = read.size();
  state.Update(kAspectRoom, [](GatewayStatus& s) { s.talker = "STILL"; });
  ASSERT_TRUE(test::RunUntil([&] { 
    const auto events = Events(read.mid(static_cast<qsizetype>(before)));
    return !events.empty() && events.back()["talker"] == "STILL";
  }));
  reader->abort();
  reader->deleteLater();
}

// A hostile site that points a name of its own at this machine (DNS
// rebinding) sends that name as Host, and its own Origin to match.
TEST_F(WebServerTest, OnlyItsOwnNamesAreServed) {
  // One name is allowed besides the loopback names. The cases show that names match regardless of
  // case, with or without the port.
  settings.hosts = {"gateway.example.org"};
  Serve();
  const QByteArray p = QByteArray::number(port);
  struct Case {
    QByteArray host;  // none: no Host line at all
    int code;
  };
  // Answered 421 Misdirected Request: other hosts, a name that starts with ours, another loopback
  // address, the IPv6 loopback, user-info and path tricks, and an empty or missing Host.
  const Case cases[] = {
      {"127.0.0.1:" + p, 200},
      {"127.0.0.1", 200},
      {"localhost:" + p, 200},
      {"LocalHost:" + p, 200},
      {"gateway.example.org:" + p, 200},
      {"Gateway.Example.Org", 200},
      {"evil.example:" + p, 421},
      {"gateway.example.org.evil.example:" + p, 421},
      {"127.0.0.2:" + p, 421},
      {"[::1]:" + p, 421},
      {"localhost:" + p + "@evil.example", 421},
      {"localhost/x", 421},
      {"", 421},
      {{}, 421},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.isNull() ? "no Host" : c.host.constData());
    const QByteArray host = c.host.isNull() ? QByteArray() : "Host: " + c.host + "\r\n";
    const auto client = test::Exchange(
        port, "POST /api/connect HTTP/1.1\r\n" + host + "Origin: http://" + c.host + "\r\nContent-Length: 0\r\n\r\n");
    ASSERT_TRUE(client->Closed(0));
    EXPECT_EQ(client->Code(), c.code) << client->Received().constData();
    // Only an accepted name reaches the action, which then sends exactly one Connect.
    EXPECT_EQ(commands.sent.size(), c.code == 200 ? 1u : 0u);
    commands.sent.clear();
  }
}

TEST_F(WebServerTest, AnotherNameIsRefusedBeforeThePasswordIsAskedFor) {
  Serve("s3cret");
  const auto client = test::Exchange(port, "GET /api/status HTTP/1.1\r\nHost: evil.example\r\n\r\n");
  ASSERT_TRUE(client->Closed(0));
  EXPECT_EQ(client->Code(), 421);
  // The name is checked before authentication, so no challenge goes out for a name the server does
  // not answer to.
  EXPECT_FALSE(client->Received().contains("WWW-Authenticate"));
}

// Every route and every check sees the one decoded path. The requests go
// out byte for byte: an HTTP client of Qt's would tidy the paths first.
TEST_F(WebServerTest, APathActsAsItsDecodedFormUnderEveryCheck) {
  state.Update(kAspectControls, [](GatewayStatus& s) {
    s.settings.presets = {PresetServer{"", 5200, "A", "a.example", "first"},
                          PresetServer{"", 5200, "B", "b.example", "second"}};
  });
  Serve();
  auto send = [&](const char* method, const QByteArray& path, const QByteArray& origin) {
    const auto client = test::Exchange(port, test::RequestTo(method, path, port, "Origin: " + origin + "\r\n"));
    EXPECT_TRUE(client->Closed(0));
    return client->Code();
  };
  // Each path decodes to /api/connect, through percent escapes, an escaped slash or dot segments.
  for (const char* path : {"/api/%63onnect", "/api/%63%6F%6E%6E%65%63%74", "/api%2Fconnect", "/api/x/../connect",
                           "/api/%2e%2e/api/connect", "/api/./connect"}) {
    SCOPED_TRACE(path);
    commands.sent.clear();
    // The origin check sees the decoded path as well, so a disguised action from a foreign origin
    // is still refused.
    EXPECT_EQ(send("POST", path, "http://evil.example"), 403);
    EXPECT_TRUE(commands.sent.empty());
    EXPECT_EQ(send("POST", path, OwnOrigin()), 200);
    EXPECT_EQ(commands.sent, std::vector<std::string>{"Connect"});
  }
  commands.sent.clear();
  // A percent-escaped digit in the preset index is decoded too: %31 reads as 1.
  EXPECT_EQ(send("POST", "/api/preset/%31", OwnOrigin()), 200);
  EXPECT_EQ(commands.sent, std::vector<std::string>{"UsePreset 1"});
  EXPECT_EQ(send("GET", "/api/%73tatus", OwnOrigin()), 200);
  commands.sent.clear();
  EXPECT_EQ(send("POST", "/api/%2563onnect", OwnOrigin()), 404);  // decoded once: "/api/%63onnect"
  EXPECT_TRUE(commands.sent.empty());
}

TEST_F(WebServerTest, AnswersOneRequestAndClosesTheConnection) {
  Serve();
  // A second request behind the first is never read.
  const auto client =
      test::Exchange(port, test::RequestTo("GET", "/api/status", port) + test::RequestTo("POST", "/api/connect", port));
  ASSERT_TRUE(client->Closed(0));
  EXPECT_EQ(client->Code(), 200);
  // The second request in the same bytes gets no answer and sends no Connect, and after the close
  // the server holds no connections.
  EXPECT_EQ(client->Answers(), 1);
  EXPECT_TRUE(client->Received().contains("Connection: close"));
  EXPECT_TRUE(commands.sent.empty());
  EXPECT_TRUE(test::RunUntil([&] { return server->ConnectionCount() == 0; }));
}

}  // namespace
}  // namespace olvek
