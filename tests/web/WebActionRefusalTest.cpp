// The web page's actions in front of a real gateway (with a fake session):
// an action the gateway does not take answers 409 with the window's words.
#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <memory>
#include <tuple>
#include <utility>

#include "support/ControllerFixture.h"
#include "support/EventLoop.h"
#include "web/WebServer.h"

namespace olvek {
namespace {

class WebActionRefusalTest : public test::ControllerFixture {
 protected:
  void TearDown() override {
    web.reset();
    ControllerFixture::TearDown();
  }
  void Serve() {
    web = std::make_unique<WebServer>(gateway->State(), *gateway, WebSettings{}, clock);
    const auto listening = web->Start();
    ASSERT_TRUE(listening.has_value());
    port = *listening;
  }
  // The status code and the JSON answer of a POST.
  std::pair<int, QJsonObject> Post(const QString& path) {
    QNetworkReply* reply = network.post(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1%2").arg(port).arg(path))),
                                        QByteArray());
    EXPECT_TRUE(test::RunUntil([reply] { return reply->isFinished(); }));
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return {code, json};
  }
  void SetCallsign(const std::string& callsign) {
    ControlValues controls = Status().controls;
    controls.callsign = callsign;
    gateway->SetControls(controls);
  }

  std::unique_ptr<WebServer> web;
  QNetworkAccessManager network;
  uint16_t port = 0;
};

TEST_F(WebActionRefusalTest, ARefusedActionAnswers409WithWhatTheWindowWouldHaveShown) {
  MainSettings main = DefaultMainSettings();
  main.presets = {PresetServer{"", 0, "ZERO", "127.0.0.1", "no port"}};
  Start(main);
  Serve();

  SetCallsign("QABC-L");  // as the operator left the field
  auto [code, json] = Post("/api/connect");
  EXPECT_EQ(code, 409);
  EXPECT_FALSE(json["ok"].toBool(true));
  EXPECT_EQ(json["error"].toString().toStdString(),
            "You must enter a valid callsign\n\nGateway Callsigns must end with -L \n\n"
            "QABC-L: neither its third nor its fourth character is a digit.");
  std::tie(code, json) = Post("/api/preset/0");
  EXPECT_EQ(code, 409);
  EXPECT_EQ(json["error"].toString(), "Please enter an integer between 1 and 65535.");
  EXPECT_TRUE(sessions.empty());
  EXPECT_EQ(Status().controls.port, "10024");  // the refused preset changed nothing

  SetCallsign(test::kCall);
  std::tie(code, json) = Post("/api/connect");
  EXPECT_EQ(code, 200);
  EXPECT_TRUE(json["ok"].toBool());
  EXPECT_EQ(sessions.size(), 1u);
  std::tie(code, json) = Post("/api/connect");  // one is under way
  EXPECT_EQ(code, 409);
  EXPECT_EQ(json["error"].toString(), "A connection is being made.");
  EXPECT_EQ(sessions.size(), 1u);
}

}  // namespace
}  // namespace olvek
