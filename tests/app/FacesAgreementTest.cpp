// The faces agree: a headless gateway on the simulated radio, in a room of a
// Vyra server on loopback, read at a few moments through D-Bus (a bus of
// the test's own), its page's /api/status and "olvek-tool ctl status". At
// each moment every published field reads the same on all three, in the
// same words, and the moment's own fields read what it is.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "core/BusNames.h"
#include "gateway/PublishedFields.h"
#include "support/ChildProcess.h"
#include "support/FileText.h"
#include "support/EventLoop.h"
#include "support/PrivateBus.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "vyra-server/VyraServer.h"
#include "web/RawHttpClient.h"

namespace olvek {
namespace {

// The gateway's callsign: it goes into the settings file and is expected back as Callsign at the
// first moment.
constexpr const char* kCall = "QA1BC-L";
// The room station that talks in room TEST; the gateway should then name it as Talker.
constexpr const char* kRoomStation = "QA9XY";

using test::FileText;

// Listening on port 0 lets the system pick a free loopback port. The probe closes when it leaves
// scope, so the gateway's page can take the port. A return of 0 means listening failed, and SetUp
// fails on it.
uint16_t FreePort() {
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// Counted and measured values move between two reads: they are compared
// for being there, not for their value.
bool Moving(const PublishedField& field) {
  // Only these three kinds escape the equality check in Agree; every other kind must read word for
  // word the same on all three faces.
  return field.kind == FieldKind::Count || field.kind == FieldKind::Seconds || field.kind == FieldKind::Level;
}

// Each face's words for every published field, by field name.
using Words = std::map<std::string, std::string>;

// Each test gets its own temporary directory, D-Bus daemon and Vyra server, so no state is carried
// between tests.
class FacesAgreementTest : public ::testing::Test {
 protected:
  // The server starts on port 0 and reports the port it got. That port goes into the settings
  // file, which must be written before the test starts the gateway that reads it.
  void SetUp() override {
    ASSERT_FALSE(bus.Address().empty()) << "dbus-daemon did not start";
    server::ServerOptions options;
    options.port = 0;
    server = std::make_unique<server::VyraServer>(options);
    ASSERT_TRUE(test::Succeeded(server->Start()));
    webPort = FreePort();
    ASSERT_NE(webPort, 0);
    // The settings file gives the gateway the server, its callsign, room TEST and the web page's
    // port.
    std::ofstream(temp.File("olvek.ini")) << "[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=" << server->Port()
                                          << "\nCALL=" << kCall << "\nROOM=TEST\n[WEB]\nPort=" << webPort << "\n";
    // The connection is named so that TearDown can drop it by that same name.
    client = QDBusConnection::connectToBus(QString::fromStdString(bus.Address()), "agreement");
    ASSERT_TRUE(client.isConnected());
  }
  void TearDown() override {
    QDBusConnection::disconnectFromBus("agreement");
    // The server may be null if SetUp stopped before creating it.
    if (server) server->Stop();
  }

  // One Properties.GetAll call reads every property at once. On an error reply the map stays
  // empty, so every field goes missing and Agree reports it.
  Words FromBus() {
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, "org.freedesktop.DBus.Properties", "GetAll");
    call.setArguments({QString::fromUtf8(kBusInterface)});
    const QDBusMessage reply = client.call(call);
    QVariantMap all;
    // The first reply argument is the a{sv} property dictionary, which arrives as a QDBusArgument
    // and is streamed into the map.
    if (reply.type() == QDBusMessage::ReplyMessage) reply.arguments().value(0).value<QDBusArgument>() >> all;
    Words words;
    // FieldText turns each face's value into the same words, so the bus, page and tool output can
    // be compared as strings.
    for (const PublishedField& field : PublishedFields())
      if (all.contains(field.name)) words[field.name] = FieldText(field, all.value(field.name));
    return words;
  }
  QJsonObject Status() {
    const auto answer = test::Exchange(webPort, test::RequestTo("GET", "/api/status", webPort));
    const QByteArray& received = answer->Received();
    // The JSON body follows the first blank line of the raw HTTP answer; a body that does not
    // parse yields an empty object.
    return QJsonDocument::fromJson(received.mid(received.indexOf("\r\n\r\n") + 4)).object();
  }
  // A field's page value comes from a top-level JSON key or from the name/value stages of
  // "conditioning", chosen by its faces bits. The field "Stations" instead takes the calls of the
  // "stations" array. A field found in none of these places is left out.
  Words FromPage() {
    const QJsonObject json = Status();
    QVariantMap conditioning;
    for (const QJsonValue& stage : json["conditioning"].toArray())
      conditioning.insert(stage["name"].toString(), stage["value"].toVariant());
    QStringList stations;
    for (const QJsonValue& station : json["stations"].toArray()) stations << station["call"].toString();
    Words words;
    for (const PublishedField& field : PublishedFields()) {
      QVariant value;
      if (field.faces & kFaceJson) {
        if (!json.contains(field.jsonKey)) continue;
        value = json[field.jsonKey].toVariant();
      } else if (field.faces & kFaceConditioning) {
        if (!conditioning.contains(field.name)) continue;
        value = conditioning.value(field.name);
      } else if (std::string(field.name) == "Stations") {
        value = stations;
      } else {
        continue;
      }
      words[field.name] = FieldText(field, value);
    }
    return words;
  }
  // A list is printed one line per entry under its label.
  Words FromCtl() {
    // The old output is removed so that a read cannot see the last run's text.
    const std::string out = temp.File("ctl.txt");
    std::remove(out.c_str());
    test::ChildProcess tool({OLVEK_TOOL_BINARY, "ctl", "status"}, {bus.Environment()}, out);
    const auto status = tool.Wait(30000);
    // A tool that fails, is killed or outlives 30 s gives no words, so every field reads as
    // missing.
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return {};
    std::map<std::string, std::string> lines;  // by label, lists joined
    std::istringstream in(FileText(out));
    for (std::string line; std::getline(in, line);) {
      // The label is the text before the first ": ". Repeated labels are joined, so "X: A" and "X:
      // B" give "A; B". Lines with no ": " are skipped.
      const size_t colon = line.find(": ");
      if (colon == std::string::npos) continue;
      std::string& text = lines[line.substr(0, colon)];
      text += (text.empty() ? "" : "; ") + line.substr(colon + 2);
    }
    Words words;
    for (const PublishedField& field : PublishedFields()) {
      // The tool's lines are matched by the field's label, not by its name.
      const auto found = lines.find(field.label);
      if (found != lines.end())
        words[field.name] = found->second;
      else if (field.kind == FieldKind::TextList)
        words[field.name] = "";  // an empty list prints no line
    }
    return words;
  }

  // Whether the three faces agree on every field, and on the moment's own
  // values; what they said, for the failure's message.
  bool Agree(const std::map<std::string, std::string>& expected, std::string& said) {
    // The three faces are read one after another, not at one instant; RunUntil retries until they
    // match.
    const Words bus = FromBus(), page = FromPage(), ctl = FromCtl();
    said.clear();
    bool agree = true;
    for (const PublishedField& field : PublishedFields()) {
      const auto b = bus.find(field.name), p = page.find(field.name), c = ctl.find(field.name);
      const bool there = b != bus.end() && p != page.end() && c != ctl.end();
      // A field must be present on all three faces. A moving field passes on presence alone.
      const bool same = there && (Moving(field) || (b->second == p->second && p->second == c->second));
      const auto wanted = expected.find(field.name);
      // The wanted value is checked against the bus words only, but for a non-moving field that is
      // enough: "same" already ties the page and tool words to the bus words.
      const bool right = wanted == expected.end() || (there && b->second == wanted->second);
      if (!same || !right) {
        agree = false;
        // Each failing field adds one line, with "-" for a face that lacks it.
        said += std::string(field.name) + ": bus '" + (b != bus.end() ? b->second : "-") + "', page '" +
                (p != page.end() ? p->second : "-") + "', ctl '" + (c != ctl.end() ? c->second : "-") + "'" +
                (wanted != expected.end() ? ", wanted '" + wanted->second + "'" : "") + "\n";
      }
    }
    return agree;
  }
  int Post(const char* path) {
    // An empty POST body; the answer's HTTP status code is returned.
    const QByteArray request = test::RequestTo("POST", path, webPort, "Content-Length: 0\r\n");
    return test::Exchange(webPort, request)->Code();
  }

  test::TempDir temp{"olvek-faces"};
  test::PrivateBus bus;
  std::unique_ptr<server::VyraServer> server;
  uint16_t webPort = 0;
  // The client is unnamed and unconnected until SetUp replaces it.
  QDBusConnection client{QString()};
};

TEST_F(FacesAgreementTest, DBusThePageAndCtlReadTheSameAtEveryMoment) {
  const std::string log = temp.File("olvek.log");
  // The gateway starts with --no-connect, so the first moment finds it offline, and it is on the
  // test's private bus as its session bus.
  test::ChildProcess gateway({OLVEK_BINARY, "--headless", "--config", temp.File("olvek.ini"), "--log", log,
                              "--tx-wav", temp.File("tx.wav"), "--bus", "session", "--no-connect"},
                             {bus.Environment()}, temp.File("out.txt"));
  ASSERT_TRUE(gateway.Started());
  // The page must be up before the first read, or FromPage finds nothing.
  ASSERT_TRUE(test::RunUntil([&] { return FileText(log).find("web page on") != std::string::npos; }, 30000)) << FileText(log);
  test::TestStation station(server->Port(), kRoomStation, "TEST");
  const std::string serverText = "127.0.0.1:" + std::to_string(server->Port());
  // The thread lives outside the lambdas so that a later moment can end it.
  std::unique_ptr<std::jthread> talking;

  // Fields missing from "expected" only have to agree; the listed ones must also read these words.
  struct Moment {
    const char* name;
    std::function<void()> bringAbout;
    std::map<std::string, std::string> expected;
  };
  // The moments run in order, each building on the last. "offline again" still wants
  // TransmitterDisabled "yes" because nothing turned it back on.
  const Moment moments[] = {
      {"offline", [] {},
       {{"State", "offline"}, {"CurrentServer", ""}, {"CurrentRoom", ""}, {"Talker", ""}, {"Keyed", "no"},
        {"Callsign", kCall}, {"TransmitterDisabled", "no"}}},
      {"online", [&] { EXPECT_EQ(Post("/api/connect"), 200); },
       {{"State", "online"}, {"CurrentServer", serverText}, {"CurrentRoom", "TEST"}, {"Talker", ""},
        {"Keyed", "no"}}},
      // A station talks: the gateway keys for the room's audio.
      {"talking and keyed",
       [&] { talking = std::make_unique<std::jthread>([&] { (void)station.Talk(60); }); },
       {{"State", "online"}, {"Talker", kRoomStation}, {"Keyed", "yes"}, {"KeyingFault", ""}}},
      {"disabled",
       [&] {
         // Resetting the jthread joins it, so the station's talk has ended before the transmitter
         // is disabled.
         talking.reset();
         EXPECT_EQ(Post("/api/tx-disable"), 200);
       },
       {{"State", "online"}, {"TransmitterDisabled", "yes"}, {"Keyed", "no"}}},
      {"offline again", [&] { EXPECT_EQ(Post("/api/disconnect"), 200); },
       {{"State", "offline"}, {"CurrentServer", ""}, {"CurrentRoom", ""}, {"Talker", ""}, {"Stations", ""},
        {"TransmitterDisabled", "yes"}}},
  };
  for (const Moment& moment : moments) {
    // The moment's name is added to any failure inside this iteration.
    SCOPED_TRACE(moment.name);
    moment.bringAbout();
    std::string said;
    // The faces are read one after the other: until the moment has come and
    // holds still across the three reads.
    EXPECT_TRUE(test::RunUntil([&] { return Agree(moment.expected, said); }, 30000)) << said << FileText(log);
  }

  // The gateway must end on SIGTERM within 30 s with exit status 0.
  gateway.Signal(SIGTERM);
  const auto status = gateway.Wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
}

}  // namespace
}  // namespace olvek
