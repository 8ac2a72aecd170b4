// A gateway connected to a raw server on loopback, for the benchmarks that
// drive one: the session's events with the moment room audio reaches the
// main thread, and the settings file in a folder of its own.
#pragma once

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "audio/SoundPacket.h"
#include "gateway/GatewayController.h"
#include "support/GatewayParts.h"
#include "support/ManualSoundDevice.h"
#include "support/RawPeer.h"
#include "support/RecordingOperator.h"

namespace olvek::bench {

using Clock = std::chrono::steady_clock;

void Drain(int fd) {
  unsigned char b[4096];
  while (::recv(fd, b, sizeof b, MSG_DONTWAIT) > 0) {
  }
}


// The session's events as the gateway gets them, with the moment room
// audio arrived on the main thread.
class TimedEvents : public SessionEvents {
 public:
  explicit TimedEvents(SessionEvents& events) : m_Events(events) {}
  int CurrentSession() const override { return m_Events.CurrentSession(); }
  void OnConnected() override { m_Events.OnConnected(); }
  void OnConnectFailed(const std::string& reason) override { m_Events.OnConnectFailed(reason); }
  void OnEnded() override { m_Events.OnEnded(); }
  void OnServerSilent() override { m_Events.OnServerSilent(); }
  void OnServerVersion(int version) override { m_Events.OnServerVersion(version); }
  void OnRoomAudio(std::unique_ptr<SoundPacket> packet) override {
    arrivedAt = std::chrono::steady_clock::now();
    arrived = true;
    m_Events.OnRoomAudio(std::move(packet));
  }
  void OnRoomList(std::vector<std::string> calls, std::vector<std::string> comments) override {
    m_Events.OnRoomList(std::move(calls), std::move(comments));
  }
  void OnTalker(std::string callsign) override { m_Events.OnTalker(std::move(callsign)); }
  void OnServerRequest(uint8_t command) override { m_Events.OnServerRequest(command); }
  void OnServerText(std::string text) override { m_Events.OnServerText(std::move(text)); }
  void OnStatistics(std::vector<std::string> lines) override { m_Events.OnStatistics(std::move(lines)); }
  void OnActiveRooms(std::vector<std::string> rooms) override { m_Events.OnActiveRooms(std::move(rooms)); }
  void OnRestrictions(std::vector<RestrictedUserInfo> list) override { m_Events.OnRestrictions(std::move(list)); }

  std::atomic<bool> arrived{false};
  std::chrono::steady_clock::time_point arrivedAt;

 private:
  SessionEvents& m_Events;
};

struct ConnectedGateway {
  // `txCtrl`: keys of section TX_CTRL for the run.
  ConnectedGateway(SoundDevice& capture, SoundDevice& playback, const SettingValues& txCtrl = {}) {
    dir = std::filesystem::temp_directory_path() / ("olvek-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    store = std::make_unique<SettingsStore>((dir / "olvek.ini").string());
    MainSettings m = DefaultMainSettings();
    m.host = "127.0.0.1";
    m.port = peer.Port();
    m.callsign = "QA1BC-L";
    m.squelchSettlingMs = 0;  // no hold-off, so that captured packets go out at once
    if (!store->SaveMainSettings(m)) std::abort();
    if (!txCtrl.empty() && !store->SaveValues("TX_CTRL", txCtrl)) std::abort();
    GatewayController::Options options;
    options.makeSession = [this](const SessionSettings& settings, int id, SessionEvents& events, QObject& context,
                                 MsgQueue<SoundPacket>& sound, Wakeup& wake) {
      timed = std::make_unique<TimedEvents>(events);
      return std::make_unique<ServerSession>(settings, id, *timed, context, sound, wake);
    };
    options.makeRig = test::RealRig(SteadyClock::Instance());
    gateway = std::make_unique<GatewayController>(*store, ui, capture, playback, options);
    gateway->Initialise("");
    if (!gateway->Connect()) std::abort();
    peer.Accept(/*record=*/false);
    VersionMessage version;
    version.version = 113;
    peer.Write(version);
    Spin(300);
    Drain(peer.Fd());
  }
  ~ConnectedGateway() {
    bool done = false;
    gateway->Shutdown([&] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    gateway.reset();
    std::filesystem::remove_all(dir);
  }
  // One sound message written by the server until its room audio is in the
  // gateway's hands on the main thread, where it goes straight into the
  // output queue, in microseconds. The output then plays it, as a sound
  // card would, so that the queue's bound never drops one.
  double RelayOnceUs(test::ManualSoundDevice& playback) {
    static const std::array<unsigned char, 199> message = [] {
      SoundPacket packet(std::vector<int16_t>(960, 1000));
      packet.Encode();
      std::array<unsigned char, 199> bytes{};
      bytes[0] = kCmdSound;
      std::copy(packet.payload.begin(), packet.payload.end(), bytes.begin() + 1);
      return bytes;
    }();
    timed->arrived = false;
    const auto start = Clock::now();
    peer.WriteRaw(message.data(), message.size());
    while (!timed->arrived) QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (!playback.queue.empty()) playback.Complete();
    return std::chrono::duration<double, std::micro>(timed->arrivedAt - start).count();
  }
  // Runs the event loop for `ms`, asleep while nothing comes, as the
  // gateway's own loop is: a loop that spins would take a core from the
  // threads and processes it is measured against.
  static void Spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  }

  std::filesystem::path dir;
  test::RawPeer peer;
  test::RecordingOperator ui;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<TimedEvents> timed;
  std::unique_ptr<GatewayController> gateway;
};

}  // namespace olvek::bench
