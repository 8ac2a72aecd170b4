// The controller against a real vyra-server on loopback, with the simulated
// radio: log-on, relaying both ways, pings, endings and reconnection. Where
// a recording plays through, the controller, the radio and the server share
// a manual clock that the test moves on as fast as they keep up.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>

#include <filesystem>
#include <set>

#include "audio/WavWriter.h"
#include "core/Clock.h"
#include "core/Version.h"
#include "gateway/GatewayController.h"
#include "platform/SimulatedRadio.h"
#include "session/ServerSession.h"
#include "support/EventLoop.h"
#include "support/GatewayParts.h"
#include "support/HangingLookup.h"
#include "support/Loopback.h"
#include "support/ManualPacing.h"
#include "support/ModemPty.h"
#include "support/RawPeer.h"
#include "support/SilentHost.h"
#include "support/SlowFarEnd.h"
#include "support/TempDir.h"
#include "support/RecordingOperator.h"
#include "support/StatusAssert.h"
#include "support/TestStation.h"
#include "protocol/RoomMessages.h"
#include "vyra-server/VyraServer.h"

namespace olvek {
namespace {

namespace fs = std::filesystem;
using server::Received;
using server::ServerOptions;
using server::VyraServer;
using test::RunFor;
using test::RunUntil;

constexpr const char* kCall = "QA1BC-L";
constexpr const char* kRoom = "TEST";
// How far the manual clock moves in one step of PlayUntil.
constexpr uint32_t kStepMs = 40;

class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    ui.Unwatch();
    if (gateway) {
      bool done = false;
      gateway->Shutdown([&] { done = true; });
      // A radio on the manual clock closes only as its time moves on.
      RunUntil([&] {
        if (radioPacing == &manualPacing) manualPacing.Advance(kStepMs);
        return done;
      });
    }
    gateway.reset();
    if (server) server->Stop();
  }

  void StartServer(ServerOptions options = {}) {
    options.port = 0;
    options.recordReceived = true;
    server = std::make_unique<VyraServer>(options);
      ASSERT_TRUE(test::Succeeded(server->Start()));
  }

  // The gateway with its settings, the receiver playing `rxSamples` once.
  void StartGateway(const std::vector<int16_t>& rxSamples = {}, MainSettings main = DefaultMainSettings(),
                    const SettingValues& txCtrl = {}, GatewayController::Options options = {},
                    const std::string& commandLine = "") {
    std::string rx;
    if (!rxSamples.empty()) {
      rx = (dir / "rx.wav").string();
      ASSERT_TRUE(WriteWav(rx, rxSamples));
    }
    main.host = "127.0.0.1";
    main.port = server ? server->Port() : targetPort;
    main.callsign = kCall;
    main.room = kRoom;
    store = std::make_unique<SettingsStore>((dir / "olvek.ini").string());
    ASSERT_TRUE(test::Succeeded(store->SaveMainSettings(main)));
    ASSERT_TRUE(test::Succeeded(store->SaveValues("TX_CTRL", txCtrl)));
    capture = std::make_unique<SimulatedCapture>(rx, false, [](const std::string&) {}, *radioPacing);
    playback = std::make_unique<SimulatedPlayback>((dir / "tx.wav").string(), [](const std::string&) {}, *radioPacing);
    ASSERT_TRUE(capture->Load());
    ASSERT_TRUE(playback->OpenRecording());
    if (!options.makeSession) options.makeSession = test::RealSessions();
    if (!options.makeRig) options.makeRig = test::RealRig(*options.clock);
    gateway = std::make_unique<GatewayController>(*store, ui, *capture, *playback, options);
    ui.Watch(gateway->State());
    gateway->Initialise(commandLine);
  }

  // The controller, the simulated radio and the server on the manual clock.
  void UseManualTime(ServerOptions& serverOptions, GatewayController::Options& gatewayOptions) {
    serverOptions.clock = &clock;
    gatewayOptions.clock = &clock;
    radioPacing = &manualPacing;
  }

  // Moves the manual clock on in steps, the radio's buffers with it and a
  // heartbeat after each, while the event loop and the server's threads run,
  // until `done` holds. The clock waits while the network has not caught up
  // with the gateway (a connection being made, a room joined or left): on
  // the air that takes a moment against seconds of speech, but here the
  // recording would outrun it.
  bool PlayUntil(const std::function<bool()>& done) {
    return RunUntil([&] {
      if (done()) return true;
      if (NetworkCaughtUp()) {
        manualPacing.Advance(kStepMs);
        gateway->Heartbeat();
      }
      return false;
    });
  }
  // No connection is being made, and the server lists the gateway in its
  // room exactly while it is online.
  bool NetworkCaughtUp() {
    if (Status().link == LinkState::Connecting) return false;
    const auto stations = server->Stations(Status().controls.room);
    const bool listed = std::find(stations.begin(), stations.end(), kCall) != stations.end();
    return listed == Online();
  }

  void ConnectAndJoin() {
    ASSERT_TRUE(test::Succeeded(gateway->Connect()));
    ASSERT_TRUE(RunUntil([&] { return Online(); })) << ::testing::PrintToString(ui.events);
    ASSERT_TRUE(RunUntil([&] { return server->Stations(kRoom).size() >= 1; }));
  }

  const GatewayStatus& Status() const { return gateway->State().Status(); }
  bool Online() const { return Status().link == LinkState::Online; }

  // Everything the gateway's connections sent, in order.
  std::vector<Received> FromGateway() const {
    const auto all = server->ReceivedMessages();
    std::set<int> ours;
    for (const auto& r : all)
      if (r.callsign == kCall) ours.insert(r.client);
    std::vector<Received> out;
    for (const auto& r : all)
      if (ours.count(r.client)) out.push_back(r);
    return out;
  }
  size_t CountFromGateway(uint8_t command) const {
    size_t n = 0;
    for (const auto& r : FromGateway()) n += r.command == command;
    return n;
  }
  static std::vector<int16_t> Tone(int ms, int amplitude = 10000) {
    MixInSound t;
    t.MakeTone(700, ms, amplitude, 0, 0);
    return t.samples;
  }

  // Runs `work` on its own thread while the event loop keeps going.
  void Meanwhile(std::function<void()> work) {
    std::atomic<bool> done{false};
    std::thread t([&] {
      work();
      done = true;
    });
    RunUntil([&] { return done.load(); }, 60000);
    t.join();
  }

  test::TempDir temp{"olvek-session"};
  const fs::path& dir = temp.Path();
  ManualClock clock;
  test::ManualPacing manualPacing{clock};
  Pacing* radioPacing = &RealTimePacing::Instance();
  std::unique_ptr<VyraServer> server;
  int targetPort = 0;  // the gateway's server when there is no vyra-server
  std::unique_ptr<SettingsStore> store;
  test::RecordingOperator ui;
  std::unique_ptr<SimulatedCapture> capture;
  std::unique_ptr<SimulatedPlayback> playback;
  std::unique_ptr<GatewayController> gateway;
};

struct LogOnCase {
  int serverVersion;
  bool secondVersion;
  uint8_t joinCommand;
};

class LogOnTest : public SessionTest, public ::testing::WithParamInterface<LogOnCase> {};

TEST_P(LogOnTest, FollowsTheVersionThresholds) {
  const auto c = GetParam();
  ServerOptions options;
  options.version = c.serverVersion;
  StartServer(options);
  MainSettings main = DefaultMainSettings();
  main.serverPassword = "letmein";
  StartGateway({}, main);
  ConnectAndJoin();
  ASSERT_TRUE(RunUntil([&] { return Status().serverVersion == c.serverVersion; }));

  std::vector<uint8_t> commands;
  for (const auto& r : FromGateway()) commands.push_back(r.command);
  std::vector<uint8_t> expected = {kCmdVersion};
  if (c.secondVersion) expected.push_back(kCmdVersionHd);
  expected.push_back(c.joinCommand);
  EXPECT_EQ(commands, expected);
  const auto msgs = FromGateway();
  EXPECT_EQ(msgs[0].version, kGatewayVersion);
  EXPECT_EQ(msgs.back().room, kRoom);
  EXPECT_EQ(msgs.back().password, c.joinCommand == kCmdJoinWithPassword ? "letmein" : "");
  EXPECT_TRUE(Online());
  EXPECT_EQ(Status().caption, kCall);
}

INSTANTIATE_TEST_SUITE_P(Versions, LogOnTest,
                         ::testing::Values(LogOnCase{106, false, kCmdJoin}, LogOnCase{107, false, kCmdJoin},
                                           LogOnCase{108, true, kCmdJoin}, LogOnCase{112, true, kCmdJoin},
                                           LogOnCase{113, true, kCmdJoinWithPassword}),
                         [](const auto& info) { return "v" + std::to_string(info.param.serverVersion); });

TEST_F(SessionTest, RoomAudioIsPlayedWithTheTransmitterKeyed) {
  StartServer();
  StartGateway();
  ConnectAndJoin();
  test::TestStation station(server->Port(), "QB2CD", kRoom);
  ASSERT_TRUE(RunUntil([&] { return server->Stations(kRoom).size() == 2; }));

  bool keyedWhileTalking = false;
  std::string talkerSeen;
  int selectedSeen = -1;
  olvek::Status talked;
  Meanwhile([&] { talked = station.Talk(10); });
  keyedWhileTalking = Status().keyed;
  talkerSeen = Status().talker;
  selectedSeen = Status().talkerIndex;
  ASSERT_TRUE(test::Succeeded(talked));
  ASSERT_TRUE(test::Succeeded(station.EndTx()));
  EXPECT_TRUE(keyedWhileTalking);
  EXPECT_EQ(talkerSeen, "QB2CD");
  EXPECT_EQ(selectedSeen, 1);  // the talker's line
  // The turn ends, the server asks for the courtesy signal, and the gateway
  // sends it and returns to listening.
  ASSERT_TRUE(RunUntil([&] { return !Status().keyed; }));
  EXPECT_TRUE(ui.Saw("sending courtesy \"e\""));
  EXPECT_EQ(Status().talker, "");

  MixInSound recorded;
  ASSERT_TRUE(recorded.LoadWav((dir / "tx.wav").string()));
  // Ten packets of a loud tone went on the air (decoded, so levels vary).
  const long loud = std::count_if(recorded.samples.begin(), recorded.samples.end(),
                                  [](int16_t s) { return std::abs(s) > 4000; });
  EXPECT_GT(loud, 9 * 960 / 3);
}

TEST_F(SessionTest, ReceiverAudioReachesTheRoomAndTheTalkerRuleHolds) {
  ServerOptions serverOptions;
  GatewayController::Options options;
  UseManualTime(serverOptions, options);
  StartServer(serverOptions);
  // 1.2 s of tone after a second of quiet, then silence.
  std::vector<int16_t> rx(8000, 0);
  const auto tone = Tone(1200);
  rx.insert(rx.end(), tone.begin(), tone.end());
  StartGateway(rx, DefaultMainSettings(), {}, options);
  test::TestStation station(server->Port(), "QB2CD", kRoom);
  ConnectAndJoin();
  ASSERT_TRUE(PlayUntil([&] { return station.Count(kCmdSound) >= 9; }));
  EXPECT_TRUE(ui.Saw("talking: this gateway"));
  // After the tone the gateway, still the talker, sends silence, which ends
  // its turn.
  ASSERT_TRUE(PlayUntil([&] { return CountFromGateway(kCmdSilence) >= 1; }));
  ASSERT_TRUE(PlayUntil([&] { return server->Talker(kRoom).empty(); }));
  const auto talkers = station.Talkers();
  EXPECT_NE(std::find(talkers.begin(), talkers.end(), kCall), talkers.end());
}

TEST_F(SessionTest, PingsAreAnsweredWhileAudioFlows) {
  ServerOptions options;
  options.pingIntervalMs = 200;
  StartServer(options);
  StartGateway(Tone(4000));
  ConnectAndJoin();
  ASSERT_TRUE(RunUntil([&] { return CountFromGateway(kCmdSound) >= 3; }));
  const size_t pingsBefore = CountFromGateway(kCmdPing);
  ASSERT_TRUE(RunUntil([&] { return CountFromGateway(kCmdPing) >= pingsBefore + 3; }));
  EXPECT_GT(CountFromGateway(kCmdSound), 3u);  // still sending audio
}

TEST_F(SessionTest, DroppedConnectionReconnectsWithoutBye) {
  StartServer();
  MainSettings main = DefaultMainSettings();
  main.reconnect = 1;
  GatewayController::Options fast;
  fast.watchdogPeriodMs = 300;
  StartGateway({}, main, {}, fast);
  ConnectAndJoin();
  server->Drop(kCall);
  ASSERT_TRUE(RunUntil([&] { return !(Status().link == LinkState::Online); }));
  EXPECT_TRUE(ui.Saw("connection lost; reconnecting"));
  ASSERT_TRUE(RunUntil([&] { return CountFromGateway(kCmdVersion) == 2 && Online(); }, 15000));
  ASSERT_TRUE(RunUntil([&] { return server->Stations(kRoom).size() == 1; }));
  EXPECT_EQ(CountFromGateway(kCmdBye), 0u);

  // The operator's Disconnect says Bye and stays away.
  gateway->Disconnect();
  EXPECT_TRUE(RunUntil([&] { return CountFromGateway(kCmdBye) == 1; }));
  EXPECT_TRUE(ui.Saw("disconnected"));
  RunFor(1000);  // several watchdog periods
  EXPECT_FALSE(Online());
}

// A connect right after the operator's disconnect: the ended session says
// its Bye and ends off the main thread while the new one logs on.
TEST_F(SessionTest, ConnectRightAfterDisconnectJoinsAgainAndTheOldSessionSaysBye) {
  StartServer();
  StartGateway();
  ConnectAndJoin();
  gateway->Disconnect();
  ASSERT_TRUE(test::Succeeded(gateway->Connect()));
  ASSERT_TRUE(RunUntil([&] { return Online() && CountFromGateway(kCmdBye) == 1; }));
  ASSERT_TRUE(RunUntil([&] { return server->Stations(kRoom).size() == 1 && CountFromGateway(kCmdVersion) == 2; }));
  int byeClient = -1, lastClient = -1;
  for (const auto& r : FromGateway()) {
    if (r.command == kCmdBye) byeClient = r.client;
    if (r.command == kCmdVersion) lastClient = r.client;
  }
  EXPECT_NE(byeClient, lastClient);  // the Bye came on the first connection
  EXPECT_TRUE(Online());
}

// The rig is let go off the main thread: an iLink board that never takes
// a byte (each write waits a second) is closed and built again from the
// dialog's settings while the main loop runs on.
TEST_F(SessionTest, ARigThatNeverAnswersIsClosedAndBuiltAgainWhileTheLoopRuns) {
  test::ModemPty pty(dir);
  test::SlowFarEnd farEnd(pty.SlavePath(), pty.Master(), /*heldMs=*/-1);
  StartGateway({}, DefaultMainSettings(), {{"TYPE", "1"}, {"ILINK", "1"}, {"COM1", pty.SlavePath()}});
  const std::string opened = "rig keying port " + pty.SlavePath() + " open";
  ASSERT_TRUE(ui.Saw(opened));
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(5);
  gateway->CloseRig();
  gateway->SetRigSetup({{"TxTimeout", "90"}});
  gateway->ReconfigureRig();
  const auto opens = [&] {
    return std::count_if(ui.events.begin(), ui.events.end(),
                         [&](const std::string& line) { return line.find(opened) != std::string::npos; });
  };
  ASSERT_TRUE(RunUntil([&] { return opens() == 2; }));
  // The old board's last unkey took its second on another thread.
  EXPECT_GE(ticks, 20);
  EXPECT_TRUE(ui.Saw("cannot unkey " + pty.SlavePath() + " before closing it"));
  EXPECT_EQ(Status().rigSettings.txTimeoutS, 90);
}

// Auto-Reconnect ticked while online, as the window sends it, counts at
// the next drop: the server going away and coming back on its port finds
// the gateway back in its room.
TEST_F(SessionTest, AutoReconnectTickedWhileOnlineCountsWhenTheServerComesBack) {
  StartServer();
  GatewayController::Options fast;
  fast.watchdogPeriodMs = 300;
  StartGateway({}, DefaultMainSettings(), {}, fast);  // Auto-Reconnect off
  ConnectAndJoin();
  ControlValues controls = Status().controls;
  controls.reconnect = true;
  gateway->SetControls(controls);

  const int port = server->Port();
  server->Stop();
  ASSERT_TRUE(RunUntil([&] { return !Online(); }));
  EXPECT_TRUE(ui.Saw("connection lost; reconnecting"));
  ServerOptions again;
  again.port = port;
  again.recordReceived = true;
  server = std::make_unique<VyraServer>(again);
  ASSERT_TRUE(test::Succeeded(server->Start()));
  ASSERT_TRUE(RunUntil([&] { return Online() && server->Stations(kRoom).size() == 1; }, 15000));
}

TEST_F(SessionTest, CommandLineRoomConnectsByItself) {
  StartServer();
  GatewayController::Options slow;
  slow.watchdogPeriodMs = 600000;
  StartGateway({}, DefaultMainSettings(), {}, slow, "OTHER");
  EXPECT_TRUE(ui.Saw("joining room OTHER at once"));
  // The watchdog's first pass connects at once and joins that room.
  ASSERT_TRUE(RunUntil([&] { return server->Stations("OTHER").size() == 1; }, 15000));
  EXPECT_TRUE(Online());
}

TEST_F(SessionTest, DtmfFromTheReceiverConnectsMovesAndDisconnectsWithAnnouncements) {
  ServerOptions serverOptions;
  GatewayController::Options options;
  UseManualTime(serverOptions, options);
  StartServer(serverOptions);
  MixInSound rx;
  ASSERT_TRUE(rx.LoadWav(std::string(OLVEK_FIXTURES) + "/dtmf_commands.wav"));  // "#12", "*1", "#21"
  MainSettings main = DefaultMainSettings();
  main.dtmfCommands = 1;
  PresetServer first, second;
  first.server = second.server = "127.0.0.1";
  first.port = second.port = server->Port();
  first.room = kRoom;
  second.room = "OTHER";
  main.presets = {first, second};
  main.fixedSlots[13] = {"CON", 0, true};  // Connect
  main.fixedSlots[3] = {"ONE", 0, true};   // preset 1
  main.fixedSlots[1] = {"BYE", 0, true};   // Disconnect
  StartGateway(rx.samples, main, {}, options);
  ASSERT_TRUE(PlayUntil([&] { return server->Stations(kRoom).size() == 1; }));
  ASSERT_TRUE(PlayUntil([&] { return ui.Saw("announcing \"CON\""); }));
  ASSERT_TRUE(PlayUntil([&] { return server->Stations("OTHER").size() == 1; }));
  ASSERT_TRUE(PlayUntil([&] { return ui.Saw("announcing \"ONE\""); }));
  ASSERT_TRUE(PlayUntil([&] { return ui.Saw("disconnected"); }));
  ASSERT_TRUE(PlayUntil([&] { return ui.Saw("announcing \"BYE\""); }));
  // The announcements went on the air: Morse at the set volume is in the recording.
  ASSERT_TRUE(PlayUntil([&] { return !Status().keyed; }));
  MixInSound recorded;
  ASSERT_TRUE(recorded.LoadWav((dir / "tx.wav").string()));
  const long loud = std::count_if(recorded.samples.begin(), recorded.samples.end(),
                                  [](int16_t v) { return std::abs(v) > 3000; });
  EXPECT_GT(loud, 8000);  // a second of tone at least, over the three
}

TEST_F(SessionTest, FailedConnectionIsReported) {
  test::RefusingPort refusing;
  targetPort = refusing.Port();
  StartGateway();
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  ASSERT_TRUE(RunUntil([&] { return !ui.questions.empty(); }));
  EXPECT_EQ(ui.questions, std::vector<std::string>{"Failed connection, Retry?"});
  ui.Answer(false);
  EXPECT_FALSE((Status().link == LinkState::Online));
  EXPECT_EQ(Status().statusText, "Unable to connect to the Server");

  // A callsign without the gateway suffix is refused before connecting.
  ControlValues controls = Status().controls;
  controls.callsign = "QA1BC";
  gateway->SetControls(controls);
  ui.questions.clear();
  const std::string refusal =
      "You must enter a valid callsign\n\nGateway Callsigns must end with -L \n\nQA1BC: it has no -L or -U.";
  const olvek::Status refused = gateway->Connect();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.Reason(), refusal);
  EXPECT_EQ(ui.messages.back(), refusal);
  EXPECT_TRUE(ui.questions.empty());
}

// Well under the connect time-out (10 s) and a hanging resolver's wait:
// an ending that waits for either of them is the fault.
constexpr qint64 kPromptlyMs = 2000;

TEST_F(SessionTest, ShutdownDuringAConnectToASilentHostDoesNotWaitForIt) {
  test::SilentHost host;
  targetPort = host.Port();
  StartGateway();
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  RunFor(300);
  ASSERT_TRUE((Status().link == LinkState::Connecting));
  // The sound card keeps being served meanwhile: the main thread never blocks.
  bool done = false;
  QElapsedTimer shutdown;
  shutdown.start();
  gateway->Shutdown([&] { done = true; });
  ASSERT_TRUE(RunUntil([&] { return done; }));
  EXPECT_LT(shutdown.elapsed(), kPromptlyMs);
  EXPECT_FALSE((Status().link == LinkState::Online));
  gateway.reset();
}

TEST_F(SessionTest, DisconnectAndShutdownDoNotWaitForAHangingResolver) {
  test::HangingLookup resolver;
  GatewayController::Options options;
  options.makeSession = [&resolver](SessionSettings settings, int id, SessionEvents& events, QObject& context,
                                    MsgQueue<SoundPacket>& sound, Wakeup& wake) -> std::unique_ptr<Session> {
    settings.lookup = resolver.Lookup();
    return std::make_unique<ServerSession>(settings, id, events, context, sound, wake);
  };
  targetPort = 10024;
  StartGateway({}, DefaultMainSettings(), {}, options);
  ControlValues controls = Status().controls;
  controls.host = "vyra.invalid";
  gateway->SetControls(controls);
  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  ASSERT_TRUE(RunUntil([&] { return resolver.Calls() == 1; }));
  QElapsedTimer timer;
  timer.start();
  gateway->Disconnect();
  EXPECT_LT(timer.elapsed(), kPromptlyMs);
  EXPECT_FALSE((Status().link == LinkState::Connecting));

  EXPECT_TRUE(test::Succeeded(gateway->Connect()));
  ASSERT_TRUE(RunUntil([&] { return resolver.Calls() == 2; }));
  bool done = false;
  timer.restart();
  gateway->Shutdown([&] { done = true; });
  ASSERT_TRUE(RunUntil([&] { return done; }));
  EXPECT_LT(timer.elapsed(), kPromptlyMs);
  gateway.reset();
}

}  // namespace
}  // namespace olvek
