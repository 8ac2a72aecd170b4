// The supervisory page in a real browser: headless Chromium, driven over its
// DevTools protocol, shows a headless gateway that sits in a room of a Vyra
// server on loopback, and its buttons act on it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QWebSocket>

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/ChildProcess.h"
#include "support/EventLoop.h"
#include "support/StatusAssert.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "vyra-server/VyraServer.h"

// Handed to posix_spawn so that the browser inherits this process's environment.
extern char** environ;

namespace olvek {
namespace {

constexpr const char* kCall = "QA1BC-L";
constexpr const char* kRoomStation = "QA9XY";
// Written into the WEB section below, so every request to the page must carry it.
constexpr const char* kPassword = "pa55word";

std::string Read(const std::string& path) {
  // A file that does not exist yet reads as empty, which the polling callers take as not there
  // yet.
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ChromiumBinary() {
  for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"})
    if (::access(path, X_OK) == 0) return path;
  // Empty when neither path holds an executable; the test then skips.
  return {};
}

// A port nobody listens on right now, for the gateway's page.
uint16_t FreePort() {
  // Port 0 lets the system choose; the probe closes on return, so the port is free but nothing
  // reserves it for the gateway.
  QTcpServer probe;
  if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
  return probe.serverPort();
}

// Headless Chromium in a process group of its own, so that its helper
// processes end with it, whichever way the test ends. They are reaped here
// too: this process adopts them once the browser is gone.
class Chromium {
 public:
  // As a subreaper this process adopts the browser's orphaned helpers, so the destructor's waitpid
  // can reap them; debugging port 0 lets the browser pick its own port, which it writes into
  // DevToolsActivePort in the profile, where PageAddress reads it.
  Chromium(const std::string& binary, const std::string& profile, const std::string& errors) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Without the sandbox: it cannot start as root or in most containers, and
    // the browser only ever loads the gateway's own page on loopback.
    std::vector<std::string> args = {binary,
                                     "--headless=new",
                                     "--no-sandbox",
                                     "--disable-gpu",
                                     "--no-first-run",
                                     "--no-default-browser-check",
                                     "--user-data-dir=" + profile,
                                     "--remote-debugging-address=127.0.0.1",
                                     "--remote-debugging-port=0",
                                     "about:blank"};
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    // The browser's error output goes to a file that a failing assertion prints.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Process group 0 makes the child lead a new group whose id is its pid, which is why the
    // destructor signals -m_Pid.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // On failure m_Pid becomes -1, so Started reports false and the destructor does nothing.
    if (::posix_spawn(&m_Pid, argv[0], &actions, &attributes, argv.data(), environ) != 0) m_Pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  ~Chromium() {
    if (m_Pid <= 0) return;
    ::kill(-m_Pid, SIGKILL);
    int status = 0;
    // SIGKILL went to the negative pid, so to every process in the group; waitpid on -m_Pid waits
    // for any child of that group and returns -1 once none is left, so the loop reaps them all.
    while (::waitpid(-m_Pid, &status, 0) > 0) {
    }
  }
  // Copies are refused, as each would kill and reap the same group.
  Chromium(const Chromium&) = delete;
  Chromium& operator=(const Chromium&) = delete;

  bool Started() const { return m_Pid > 0; }

 private:
  pid_t m_Pid = -1;
};

// One page's DevTools connection: commands by number, answers awaited on the
// event loop with a generous deadline.
class DevTools {
 public:
  DevTools() {
    QObject::connect(&m_Socket, &QWebSocket::textMessageReceived, [this](const QString& text) {
      const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
      // Only messages carrying an id are answers; events, which have none, are dropped.
      if (message.contains("id")) m_Answers[message["id"].toInt()] = message;
    });
  }
  bool Open(const QUrl& url) {
    // open only starts the handshake; the event loop must run until the socket reports it
    // connected.
    m_Socket.open(url);
    return test::RunUntil([this] { return m_Socket.state() == QAbstractSocket::ConnectedState; }, 15000);
  }
  // The command's result, or its error as {"error": ...}.
  QJsonObject Call(const QString& method, const QJsonObject& params = {}) {
    // Ids start at 1 and rise, so each answer is stored under the id of the call that asked for
    // it.
    const int id = ++m_LastId;
    m_Socket.sendTextMessage(QString::fromUtf8(
        QJsonDocument(QJsonObject{{"id", id}, {"method", method}, {"params", params}}).toJson(QJsonDocument::Compact)));
    // A timeout comes back as an error too, which callers check with contains("error").
    if (!test::RunUntil([&] { return m_Answers.count(id) > 0; }, 15000))
      return {{"error", "no answer to " + method}};
    const QJsonObject answer = m_Answers[id];
    // Erased once read, so the map holds only answers not yet collected.
    m_Answers.erase(id);
    return answer.contains("error") ? QJsonObject{{"error", answer["error"]}} : answer["result"].toObject();
  }
  // A JavaScript expression's value in the page.
  QJsonValue Evaluate(const QString& expression) {
    // returnByValue asks for the JSON value itself rather than a reference to a remote object.
    return Call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}})["result"]
        .toObject()["value"];
  }
  QString Field(const QString& name) {
    // A missing element evaluates to undefined, which reads as an empty string.
    return Evaluate("(document.querySelector('[data-field=\"" + name + "\"]') || {}).textContent").toString();
  }
  // Runs the event loop for up to 20 s, so stream updates reach the page while the condition is
  // polled.
  bool Shows(const std::function<bool()>& holds) { return test::RunUntil(holds, 20000); }

 private:
  QWebSocket m_Socket;
  int m_LastId = 0;
  std::map<int, QJsonObject> m_Answers;
};

// The DevTools address of the browser's first page, once it listens.
std::optional<QUrl> PageAddress(const std::string& profile) {
  int port = 0;
  // The file's first line is the port; atoi stops at the newline, and an absent file gives 0, so
  // polling goes on.
  if (!test::RunUntil([&] { return (port = std::atoi(Read(profile + "/DevToolsActivePort").c_str())) > 0; }, 20000))
    return std::nullopt;
  QNetworkAccessManager network;
  std::optional<QUrl> address;
  test::RunUntil(
      [&] {
        // Each try asks /json/list and waits up to 5 s for the reply; if several targets are
        // pages, the last one wins.
        QNetworkReply* reply = network.get(QNetworkRequest(QUrl(QString("http://127.0.0.1:%1/json/list").arg(port))));
        test::RunUntil([reply] { return reply->isFinished(); }, 5000);
        for (const QJsonValue& target : QJsonDocument::fromJson(reply->readAll()).array())
          if (target["type"].toString() == "page") address = QUrl(target["webSocketDebuggerUrl"].toString());
        reply->deleteLater();
        return address.has_value();
      },
      20000);
  return address;
}

// Which of the page's buttons can be pressed now, e.g. "connect:0 disconnect:1".
QString Pressable(DevTools& tools) {
  return tools
      .Evaluate("['connect', 'disconnect', 'tx-disable', 'tx-enable'].map(a => a + ':' + "
                "(document.querySelector('[data-action=\"' + a + '\"]').disabled ? 0 : 1)).join(' ')")
      .toString();
}

// A meter's value as the page gives it to screen readers, in dBFS.
double Meter(DevTools& tools, const char* name) {
  // aria-valuenow is read through Number, so a missing attribute gives 0.
  return tools.Evaluate(QString("Number(document.querySelector('[data-field=\"%1\"]').getAttribute('aria-valuenow'))")
                            .arg(name))
      .toDouble();
}

QString Contact(DevTools& tools) { return tools.Evaluate("document.body.dataset.contact").toString(); }

TEST(BrowserPageTest, ThePageFollowsTheGatewayLiveAndItsButtonsAct) {
  const std::string chromium = ChromiumBinary();
  if (chromium.empty()) GTEST_SKIP() << "chromium is not installed (bash scripts/setup installs it)";

  test::TempDir temp{"olvek-browser"};
  const std::string log = temp.File("olvek.log");
  server::ServerOptions options;
  options.port = 0;
  server::VyraServer server(options);
  ASSERT_TRUE(test::Succeeded(server.Start()));
  // Chosen before the gateway starts and written into its settings, since the page must be reached
  // at a known port.
  const uint16_t webPort = FreePort();
  ASSERT_NE(webPort, 0);
  // Listen is left at its default loopback address; the Password makes the server demand basic
  // authentication.
  std::ofstream(temp.File("olvek.ini")) << "[OLVEK_CLIENT]\nHOST=127.0.0.1\nPORT=" << server.Port()
                                        << "\nCALL=" << kCall << "\nROOM=TEST\n[WEB]\nPort=" << webPort
                                        << "\nPassword=" << kPassword << "\n";
  const std::vector<std::string> args = {OLVEK_BINARY, "--headless", "--config", temp.File("olvek.ini"), "--log", log,
                                         "--tx-wav",   temp.File("tx.wav"), "--bus", "none", "TEST"};
  auto gateway = std::make_unique<test::ChildProcess>(args, std::vector<std::string>{}, temp.File("out.txt"));
  ASSERT_TRUE(gateway->Started());
  test::TestStation station(server.Port(), kRoomStation, "TEST");
  auto inRoom = [&] {
    const auto stations = server.Stations("TEST");
    return std::find(stations.begin(), stations.end(), kCall) != stations.end();
  };
  // The browser starts only once the gateway's call is in room TEST on the server.
  ASSERT_TRUE(test::RunUntil(inRoom, 60000)) << Read(log);

  const std::string profile = temp.File("profile");
  Chromium browser(chromium, profile, temp.File("chromium.txt"));
  ASSERT_TRUE(browser.Started());
  const std::optional<QUrl> page = PageAddress(profile);
  ASSERT_TRUE(page) << Read(temp.File("chromium.txt"));
  DevTools tools;
  ASSERT_TRUE(tools.Open(*page));
  // The header the server expects: Basic and the base64 of olvek:pa55word, olvek being the one
  // user name in WebSettings.
  const QString authorization = "Basic " + QString::fromLatin1(QByteArray("olvek:").append(kPassword).toBase64());
  ASSERT_FALSE(tools.Call("Network.enable").contains("error"));
  // Extra headers go with every request the page makes, its action POSTs and event stream
  // included, so no login prompt appears.
  ASSERT_FALSE(tools.Call("Network.setExtraHTTPHeaders", {{"headers", QJsonObject{{"Authorization", authorization}}}})
                   .contains("error"));
  ASSERT_FALSE(tools.Call("Page.navigate", {{"url", QString("http://127.0.0.1:%1/").arg(webPort)}}).contains("error"));

  // The station list, over the live stream rather than by polling.
  ASSERT_TRUE(tools.Shows([&] {
    return tools.Field("state") == "online" &&
           tools.Evaluate("document.getElementById('stations').textContent").toString().contains(kRoomStation);
  })) << tools.Field("state").toStdString();
  // polling is a variable of the page's script, expected to be null while the live stream works.
  EXPECT_TRUE(tools.Evaluate("polling === null").toBool()) << "the page fell back to polling";
  EXPECT_EQ(tools.Field("devices"), "all present");
  EXPECT_EQ(tools.Field("callsign"), kCall);
  EXPECT_TRUE(tools.Evaluate("document.title").toString().contains(QString("ONLINE ") + kCall + " / TEST"))
      << tools.Evaluate("document.title").toString().toStdString();
  EXPECT_EQ(Contact(tools), "ok");
  EXPECT_EQ(Pressable(tools), "connect:0 disconnect:1 tx-disable:1 tx-enable:0");
  // The marker lives only as long as the document, so reading it back later shows the page was not
  // loaded again.
  tools.Evaluate("window.marker = 1");

  // A station in the room talks: the page shows it, without loading again,
  // and the transmitter's meter moves within its scale.
  {
    // The station talks on its own thread while the main thread runs the event loop inside Shows;
    // the jthread joins at the end of the block.
    std::jthread talking([&] { (void)station.Talk(40); });
    EXPECT_TRUE(tools.Shows([&] { return tools.Field("talker") == kRoomStation && tools.Field("keyed") == "KEYED"; }))
        << "talker '" << tools.Field("talker").toStdString() << "', " << tools.Field("keyed").toStdString();
    // Above -60 dBFS the transmitter's meter has moved; both meters must then lie within -60 to 0
    // and carry the meter role.
    EXPECT_TRUE(tools.Shows([&] { return Meter(tools, "level-out") > -60; })) << Meter(tools, "level-out");
    for (const char* meter : {"level-in", "level-out"}) {
      const double dbfs = Meter(tools, meter);
      EXPECT_GE(dbfs, -60) << meter;
      EXPECT_LE(dbfs, 0) << meter;
      EXPECT_EQ(tools.Evaluate(QString("document.querySelector('[data-field=\"%1\"]').getAttribute('role')").arg(meter))
                    .toString(),
                "meter");
    }
  }
  EXPECT_EQ(tools.Evaluate("window.marker").toInt(), 1) << "the page was loaded again";

  // The click makes the page's own script send the POST, so its wiring is tested along with the
  // server.
  tools.Evaluate("document.querySelector('[data-action=\"tx-disable\"]').click()");
  EXPECT_TRUE(tools.Shows([&] {
    return tools.Evaluate("document.getElementById('txDisabled').textContent").toString() == "(disabled)" &&
           Pressable(tools) == "connect:0 disconnect:1 tx-disable:0 tx-enable:1";
  })) << Pressable(tools).toStdString();

  tools.Evaluate("document.querySelector('[data-action=\"disconnect\"]').click()");
  EXPECT_TRUE(tools.Shows([&] { return tools.Field("state") == "offline"; })) << tools.Field("state").toStdString();
  // The log must say the gateway disconnected, so the action reached it and not only the page.
  EXPECT_TRUE(test::RunUntil([&] { return Read(log).find("disconnected") != std::string::npos; })) << Read(log);
  EXPECT_TRUE(test::RunUntil([&] { return !inRoom(); }));
  EXPECT_EQ(tools.Field("server"), "") << "offline, the page names no server";
  EXPECT_TRUE(tools.Shows([&] { return Pressable(tools) == "connect:1 disconnect:0 tx-disable:0 tx-enable:1"; }))
      << Pressable(tools).toStdString();
  EXPECT_EQ(tools.Evaluate("window.marker").toInt(), 1) << "the page was loaded again";

  // The gateway stops: within 10 s the page says it has lost it, and stops
  // offering its buttons.
  gateway->Signal(SIGTERM);
  // The gateway must exit with code 0 within 30 s of SIGTERM.
  const auto status = gateway->Wait(30000);
  ASSERT_TRUE(status.has_value());
  EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
  // The banner and the buttons are checked only after the page reports contact lost.
  EXPECT_TRUE(test::RunUntil([&] { return Contact(tools) == "lost"; }, 10000)) << Contact(tools).toStdString();
  EXPECT_TRUE(tools.Evaluate("document.getElementById('banner').textContent")
                  .toString()
                  .startsWith("no contact with the gateway since "));
  EXPECT_EQ(Pressable(tools), "connect:0 disconnect:0 tx-disable:0 tx-enable:0");

  // Back on the same port: the page finds it again by itself.
  gateway = std::make_unique<test::ChildProcess>(args, std::vector<std::string>{}, temp.File("out.txt"));
  ASSERT_TRUE(gateway->Started());
  // The new gateway reads the same settings, so it listens on webPort again and the open page must
  // find it without a reload.
  EXPECT_TRUE(tools.Shows([&] { return Contact(tools) == "ok" && tools.Field("state") == "online"; }))
      << Contact(tools).toStdString() << " " << Read(log);
  EXPECT_EQ(tools.Evaluate("window.marker").toInt(), 1) << "the page was loaded again";

  gateway->Signal(SIGTERM);
  const auto again = gateway->Wait(30000);
  ASSERT_TRUE(again.has_value());
  EXPECT_TRUE(WIFEXITED(*again) && WEXITSTATUS(*again) == 0);
  server.Stop();
}

}  // namespace
}  // namespace olvek
