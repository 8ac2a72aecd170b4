// A controller with a fake session, a manual sound card, fake serial lines
// and a clock the test moves: its rules run without network or waiting.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "gateway/GatewayController.h"
#include "rig/FakeSerialLines.h"
#include "rig/RigRegistry.h"
#include "support/EventLoop.h"
#include "support/StatusAssert.h"
#include "support/ManualSoundDevice.h"
#include "support/RecordingOperator.h"
#include "support/TempDir.h"

namespace olvek::test {

inline constexpr const char* kCall = "QA1BC-L";

// What the controller asked of one session. It outlives the session
// object, so a test can still deliver that session's late events.
struct FakeRecord {
  // As if posted by the session's threads: filtered by session number, as
  // the real session's events are.
  void Deliver(const std::function<void(SessionEvents&)>& event) const {
    if (events->CurrentSession() == id) event(*events);
  }

  int id = 0;
  SessionEvents* events = nullptr;
  MsgQueue<SoundPacket>* sound = nullptr;  // what the gateway captured for the room
  int opens = 0, begins = 0, endTransmissions = 0;
  std::vector<std::string> joins;
  std::vector<std::string> admin;  // the administration requests, "14 password", "17", "18 CALL kind"
  bool ended = false;  // told to stop, on the main thread
  // Finished off the main thread: said Bye or not.
  std::atomic<bool> finished{false}, bye{false};
  // Waits for the session's end off the main thread; whether it came.
  bool Finished() const {
    return RunUntil([this] { return finished.load(); });
  }
};

class FakeSession : public Session {
 public:
  explicit FakeSession(std::shared_ptr<FakeRecord> record) : m_Record(std::move(record)) {}
  void Open() override { ++m_Record->opens; }
  void Begin() override { ++m_Record->begins; }
  void Join(const JoinValues& join) override { m_Record->joins.push_back(join.room); }
  void EndTransmission() override { ++m_Record->endTransmissions; }
  void AdminRequest(const std::string& password) override { m_Record->admin.push_back("14 " + password); }
  void RequestRestrictions() override { m_Record->admin.push_back("17"); }
  void ChangeRestriction(const RestrictedUserInfo& record, bool add) override {
    m_Record->admin.push_back((add ? "18 " : "19 ") + record.callsign + " " + std::to_string(record.restriction));
  }
  void Stop() override { m_Record->ended = true; }
  void End(bool sayBye) override {
    m_Record->bye = sayBye;
    m_Record->finished = true;
  }
  int ServerVersion() const override { return 113; }

 private:
  std::shared_ptr<FakeRecord> m_Record;
};

// What the controller asked of its reachability check; the test answers.
struct FakeReachabilityRecord {
  void Answer(bool reachable) {
    ASSERT_TRUE(pending) << "no check in flight";
    auto done = std::move(pending);
    pending = nullptr;
    done(reachable);
  }

  std::vector<std::string> urls;  // one per check started
  ReachabilityCheck::Done pending;
  int cancels = 0;  // of a check in flight
};

class FakeReachability : public ReachabilityCheck {
 public:
  explicit FakeReachability(FakeReachabilityRecord& record) : m_Record(record) {}
  void Start(const std::string& url, Done done) override {
    Cancel();
    m_Record.urls.push_back(url);
    m_Record.pending = std::move(done);
  }
  void Cancel() override {
    if (!m_Record.pending) return;
    m_Record.pending = nullptr;
    ++m_Record.cancels;
  }

 private:
  FakeReachabilityRecord& m_Record;
};

inline std::unique_ptr<SoundPacket> Voice() { return std::make_unique<SoundPacket>(SoundPayload{}); }
// Room voice that plays as sound, so that a test can tell it on the air.
inline std::unique_ptr<SoundPacket> LoudVoice() {
  MixInSound sine;
  sine.MakeTone(700, 120, 6000, 0, 0);
  SoundPacket tone(sine.samples);
  tone.Encode();
  return std::make_unique<SoundPacket>(tone.payload);
}
inline std::unique_ptr<SoundPacket> Silence() {
  auto packet = std::make_unique<SoundPacket>();
  packet->silent = true;
  return packet;
}

class ControllerFixture : public ::testing::Test {
 protected:
  // `txCtrl`: keys of section TX_CTRL (the rig, the transmit time-out).
  // The server, callsign and room are the test's own unless `asWritten`.
  void Start(MainSettings main = DefaultMainSettings(), const SettingValues& txCtrl = {},
             const std::string& commandLine = "", bool connectAtStart = false) {
    if (!asWritten) {
      main.host = "127.0.0.1";
      main.callsign = kCall;
      main.room = "TEST";
    }
    main.squelchSettlingMs = 0;
    store = std::make_unique<SettingsStore>((temp.Path() / "olvek.ini").string());
    ASSERT_TRUE(test::Succeeded(store->SaveMainSettings(main)));
    ASSERT_TRUE(test::Succeeded(store->SaveValues("TX_CTRL", txCtrl)));
    GatewayController::Options options;
    options.clock = &clock;
    options.makeSession = [this](const SessionSettings&, int id, SessionEvents& events, QObject&,
                                 MsgQueue<SoundPacket>& sound, Wakeup&) -> std::unique_ptr<Session> {
      auto record = std::make_shared<FakeRecord>();
      record->id = id;
      record->events = &events;
      record->sound = &sound;
      sessions.push_back(record);
      return std::make_unique<FakeSession>(record);
    };
    // The rig as the program builds it, on fake serial lines.
    options.makeRig = [this](const SettingsSection& txCtrl, RigEnvironment environment) {
      environment.openPort = [this](const std::string& device, int, bool rts, bool dtr) {
        SerialOpen result;
        portDevice = device;
        lines.rts = rts;
        lines.dtr = dtr;
        result.lines = std::make_unique<FakeSerialLines>(lines);
        return result;
      };
      // What the squelch source reports, as the gateway is told of it.
      environment.events.squelch = [this, told = std::move(environment.events.squelch)](bool open) {
        squelchSeen.push_back(open);
        told(open);
      };
      auto made = RigRegistry().Build(txCtrl, std::move(environment));
      rigHardware = made.get();
      return made;
    };
    options.makeReachabilityCheck = [this] { return std::make_unique<FakeReachability>(reachability); };
    gateway = std::make_unique<GatewayController>(*store, ui, capture, playback, options);
    ui.Watch(gateway->State());
    gateway->Initialise(commandLine, connectAtStart);
  }
  // A fresh gateway with these settings, as after a restart of the program.
  void Restart(MainSettings main = DefaultMainSettings(), const SettingValues& txCtrl = {},
               const std::string& commandLine = "", bool connectAtStart = false) {
    ui.Unwatch();
    gateway.reset();
    sessions.clear();
    reachability = FakeReachabilityRecord();
    ui.Reset();
    capture = ManualSoundDevice();
    playback = ManualSoundDevice();
    Start(main, txCtrl, commandLine, connectAtStart);
  }
  void TearDown() override { ui.Unwatch(); }

  const GatewayStatus& Status() const { return gateway->State().Status(); }
  bool Keyed() const { return Status().keyed; }
  bool Online() const { return Status().link == LinkState::Online; }
  FakeRecord& Current() { return *sessions.back(); }
  void ConnectOnline() {
    ASSERT_TRUE(test::Succeeded(gateway->Connect()));
    ASSERT_FALSE(sessions.empty());
    Current().Deliver([](SessionEvents& e) { e.OnConnected(); });
    ASSERT_TRUE(Online());
  }
  // Lets the input finish its hand-over to the output.
  void FinishInputHandOver() {
    for (int i = 0; i < 4 && !capture.queue.empty() && !capture.closeRequested; ++i) capture.Complete();
    if (capture.closeRequested) capture.DeliverClose();
  }
  // Plays output buffers until the output closes, at most `limit`; how many
  // it took, or -1.
  int PlayUntilReleased(int limit) {
    for (int i = 1; i <= limit; ++i) {
      if (playback.queue.empty()) return -1;
      playback.Complete();
      if (playback.closeRequested) {
        playback.DeliverClose();
        return i;
      }
    }
    return -1;
  }
  // How many buffers the transmitter sent with sound in them.
  size_t BuffersWithSound() const {
    size_t n = 0;
    for (const auto& buffer : playback.played)
      n += std::any_of(buffer.begin(), buffer.end(), [](int16_t v) { return v != 0; });
    return n;
  }

  bool asWritten = false;
  TempDir temp{"olvek-controller"};
  ManualClock clock;
  ManualSoundDevice capture;
  ManualSoundDevice playback;
  RecordingOperator ui;
  std::unique_ptr<SettingsStore> store;
  std::vector<std::shared_ptr<FakeRecord>> sessions;
  FakeReachabilityRecord reachability;
  FakeLineState lines;
  std::vector<bool> squelchSeen;  // what the rig's squelch source reported, in order
  std::string portDevice;
  Rig* rigHardware = nullptr;  // the rig the gateway made last
  std::unique_ptr<GatewayController> gateway;
};

}  // namespace olvek::test
