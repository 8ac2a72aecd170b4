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
#include <filesystem>

#include "audio/SoundPacket.h"
#include "gateway/GatewayController.h"
#include "platform/SimulatedRadio.h"
#include "support/ManualSoundDevice.h"
#include "support/RawPeer.h"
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

struct Rig {
  explicit Rig(SoundDevice& capture, SoundDevice& playback) {
    dir = std::filesystem::temp_directory_path() / ("olvek-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    store = std::make_unique<SettingsStore>((dir / "olvek.ini").string());
    MainSettings m = DefaultMainSettings();
    m.host = "127.0.0.1";
    m.port = peer.Port();
    m.callsign = "QA1BC-L";
    m.squelchSettlingMs = 0;  // no hold-off, so that captured packets go out at once
    store->SaveMainSettings(m);
    gateway = std::make_unique<GatewayController>(*store, ui, capture, playback);
    gateway->Initialise("");
    gateway->Connect();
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
  std::unique_ptr<GatewayController> gateway;
};

void Report(benchmark::State& state, std::vector<double> micros) {
  std::sort(micros.begin(), micros.end());
  if (micros.empty()) return;
  state.counters["median_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_LatencyIn_ServerWriteToOutputQueue(benchmark::State& state) {
  test::ManualSoundDevice capture, playback;
  Rig rig(capture, playback);
  std::atomic<bool> queued{false};
  Clock::time_point queuedAt;
  rig.gateway->Audio().Out().Packets().SetOnAdd([&] {
    queuedAt = Clock::now();
    queued = true;
  });
  SoundPacket packet(std::vector<int16_t>(960, 1000));
  packet.Encode();
  unsigned char message[199];
  message[0] = kCmdSound;
  std::copy(packet.m_Payload.begin(), packet.m_Payload.end(), message + 1);
  std::vector<double> micros;
  for (auto _ : state) {
    queued = false;
    const auto start = Clock::now();
    rig.peer.WriteRaw(message, sizeof message);
    while (!queued) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double us = std::chrono::duration<double, std::micro>(queuedAt - start).count();
    micros.push_back(us);
    state.SetIterationTime(us / 1e6);
    rig.gateway->Audio().Out().Packets().DeleteAll();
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

void BM_IdleCpu_Connected30s(benchmark::State& state) {
  SimulatedCapture capture("", false, [](const std::string&) {});
  SimulatedPlayback playback("", [](const std::string&) {});
  Rig rig(capture, playback);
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

BENCHMARK(BM_LatencyIn_ServerWriteToOutputQueue)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatencyOut_CaptureToServerSocket)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleCpu_Connected30s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
