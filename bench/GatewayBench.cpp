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
#include "support/RecordingOperator.h"

namespace {

using namespace olvek;
using Clock = std::chrono::steady_clock;

// A bare server end: accepts the gateway and speaks just enough.
class Peer {
 public:
  Peer() {
    m_Listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(m_Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(m_Listener, 1);
    ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&addr), &len);
    m_Port = ntohs(addr.sin_port);
  }
  ~Peer() {
    if (m_Fd >= 0) ::close(m_Fd);
    ::close(m_Listener);
  }
  int Port() const { return m_Port; }
  void Accept() {
    m_Fd = ::accept(m_Listener, nullptr, nullptr);
    const int one = 1;
    ::setsockopt(m_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const unsigned char version[] = {0x0A, 113, 0, 0, 0};
    ::send(m_Fd, version, sizeof version, 0);
  }
  void Send(const void* data, size_t n) { ::send(m_Fd, data, n, MSG_NOSIGNAL); }
  // Reads and discards until `n` bytes of one sound message have come.
  void ReceiveSound() {
    unsigned char b[256];
    size_t have = 0;
    bool inSound = false;
    while (have < 199) {
      const ssize_t n = ::recv(m_Fd, b, inSound ? 199 - have : 1, 0);
      if (n <= 0) return;
      if (!inSound) {
        if (b[0] != kCmdSound) continue;  // the log-on messages before it
        inSound = true;
      }
      have += static_cast<size_t>(n);
    }
  }
  void Drain() {
    unsigned char b[4096];
    while (::recv(m_Fd, b, sizeof b, MSG_DONTWAIT) > 0) {
    }
  }

 private:
  int m_Listener;
  int m_Fd = -1;
  int m_Port = 0;
};

struct Rig {
  explicit Rig(SoundDevice& capture, SoundDevice& playback) {
    dir = std::filesystem::temp_directory_path() / ("olvek-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    store = std::make_unique<SettingsStore>((dir / "olvek.ini").string());
    MainSettings m = DefaultMainSettings();
    m.HOST = "127.0.0.1";
    m.PORT = peer.Port();
    m.CALL = "QA1BC-L";
    m.SQUE = 0;  // no hold-off, so that captured packets go out at once
    store->SaveMainSettings(m);
    gateway = std::make_unique<GatewayController>(*store, ui, capture, playback);
    gateway->Initialise("");
    gateway->Connect();
    peer.Accept();
    Spin(300);
    peer.Drain();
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
  Peer peer;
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
  rig.gateway->Audio().Out().m_Packets.SetOnAdd([&] {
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
    rig.peer.Send(message, sizeof message);
    while (!queued) QCoreApplication::processEvents(QEventLoop::AllEvents);
    const double us = std::chrono::duration<double, std::micro>(queuedAt - start).count();
    micros.push_back(us);
    state.SetIterationTime(us / 1e6);
    rig.gateway->Audio().Out().m_Packets.DeleteAll();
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
    rig.peer.ReceiveSound();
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

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
