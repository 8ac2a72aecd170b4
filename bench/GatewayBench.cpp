// The software latency the gateway adds on the way in (a sound message
// written by the server until its packet is queued for the output) and out
// (a captured packet completed until its bytes are on the server's socket),
// and the CPU a connected, idle gateway uses on the simulated radio.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "audio/SoundPacket.h"
#include "gateway/GatewayController.h"
#include "platform/SimulatedRadio.h"
#include "support/ManualSoundDevice.h"
#include "support/RawPeer.h"
#include "support/GatewayParts.h"
#include "support/RecordingOperator.h"

namespace {

using namespace olvek;
using Clock = std::chrono::steady_clock;

// Reads and discards until one whole sound message has come.
void ReceiveSound(int fd) {
  unsigned char b[256];
  size_t have = 0;
  bool inSound = false;
  while (have < 199) {
    pollfd pfd{fd, POLLIN, 0};
    ::poll(&pfd, 1, 1000);
    const ssize_t n = ::recv(fd, b, inSound ? 199 - have : 1, 0);
    if (n == 0) return;
    if (n < 0) continue;
    if (!inSound) {
      if (b[0] != kCmdSound) continue;  // the log-on messages before it
      inSound = true;
    }
    have += static_cast<size_t>(n);
  }
}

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

struct Rig {
  // `txCtrl`: keys of section TX_CTRL for the run.
  Rig(SoundDevice& capture, SoundDevice& playback, const SettingValues& txCtrl = {}) {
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
  ~Rig() {
    bool done = false;
    gateway->Shutdown([&] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    gateway.reset();
    std::filesystem::remove_all(dir);
  }
  static void Spin(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }

  std::filesystem::path dir;
  test::RawPeer peer;
  test::RecordingOperator ui;
  std::unique_ptr<SettingsStore> store;
  std::unique_ptr<TimedEvents> timed;
  std::unique_ptr<GatewayController> gateway;
};

void Report(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

// From the server's write to the room audio in the gateway's hands on the
// main thread, where it goes straight into the output queue.
void BM_LatencyIn_ServerWriteToOutputQueue(benchmark::State& state) {
  test::ManualSoundDevice capture, playback;
  Rig rig(capture, playback);
  auto& timed = *rig.timed;
  SoundPacket packet(std::vector<int16_t>(960, 1000));
  packet.Encode();
  unsigned char message[199];
  message[0] = kCmdSound;
  std::copy(packet.payload.begin(), packet.payload.end(), message + 1);
  std::vector<double> micros;
  for (auto _ : state) {
    timed.arrived = false;
    const auto start = Clock::now();
    rig.peer.WriteRaw(message, sizeof message);
    while (!timed.arrived) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double us = std::chrono::duration<double, std::micro>(timed.arrivedAt - start).count();
    micros.push_back(us);
    state.SetIterationTime(us / 1e6);
    // As the output plays them, so that the queue's bound never drops one.
    if (!playback.queue.empty()) playback.Complete();
  }
  Report(state, micros);
}

void BM_LatencyOut_CaptureToServerSocket(benchmark::State& state) {
  test::ManualSoundDevice capture, playback;
  Rig rig(capture, playback);
  std::vector<int16_t> loud(960);
  for (size_t i = 0; i < loud.size(); ++i) loud[i] = static_cast<int16_t>(8000 * std::sin(0.3 * i));
  std::vector<double> micros;
  for (auto _ : state) {
    const auto start = Clock::now();
    capture.Complete(loud);  // the device hands a full buffer to the engine
    ReceiveSound(rig.peer.Fd());
    const double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    micros.push_back(us);
    state.SetIterationTime(us / 1e6);
  }
  Report(state, micros);
}

// The CPU of a connected, idle gateway for 30 s, as a share of one core.
void IdleCpu(benchmark::State& state, const SettingValues& txCtrl) {
  SimulatedCapture capture("", false, [](const std::string&) {});
  SimulatedPlayback playback("", [](const std::string&) {});
  Rig rig(capture, playback, txCtrl);
  for (auto _ : state) {
    rusage before{}, after{};
    ::getrusage(RUSAGE_SELF, &before);
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    loop.exec();
    ::getrusage(RUSAGE_SELF, &after);
    auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    const double cpu = seconds(after.ru_utime) - seconds(before.ru_utime) + seconds(after.ru_stime) -
                       seconds(before.ru_stime);
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_share_of_one_core_percent"] = 100.0 * cpu / wall;
    state.SetIterationTime(wall);
  }
}

void BM_IdleCpu_Connected30s(benchmark::State& state) { IdleCpu(state, {}); }

// The same with every conditioning stage on and the tone squelch decoding
// what the receiver hears: the difference is what they cost.
void BM_IdleCpu_Connected30s_EveryStageOn(benchmark::State& state) {
  IdleCpu(state, {{"RxHighPass", "1"},
                  {"RxDeemphasis", "1"},
                  {"RxAgc", "1"},
                  {"TxPreemphasis", "1"},
                  {"TxLimit", "-1"},
                  {"TxCtcssHz", "88.5"},
                  {"SQLLINE", "6"},
                  {"CtcssHz", "88.5"}});
}

BENCHMARK(BM_LatencyIn_ServerWriteToOutputQueue)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatencyOut_CaptureToServerSocket)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleCpu_Connected30s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpu_Connected30s_EveryStageOn)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
