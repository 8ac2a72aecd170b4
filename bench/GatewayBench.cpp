// The software latency the gateway adds on the way in (a sound message
// written by the server until its packet is queued for the output) and out
// (a captured packet completed until its bytes are on the server's socket),
// the CPU a connected, idle gateway uses on the simulated radio, and the
// longest the main loop (which runs the sound engine) stalls while the
// gateway changes its rig, saves, disconnects and connects again.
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
#include <functional>
#include <map>
#include <string>

#include "ConnectedGateway.h"
#include "Goals.h"
#include "audio/SoundPacket.h"
#include "gateway/GatewayController.h"
#include "platform/SimulatedRadio.h"
#include "support/ManualSoundDevice.h"
#include "support/ModemPty.h"
#include "support/RawPeer.h"
#include "support/SlowFarEnd.h"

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

using Rig = bench::ConnectedGateway;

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
  std::vector<double> micros;
  for (auto _ : state) {
    const double us = rig.RelayOnceUs(playback);
    micros.push_back(us);
    state.SetIterationTime(us / 1e6);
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

// Runs the main loop for 30 s per iteration and counts the process's CPU
// meanwhile, as a share of one core.
void CpuShareOver30s(benchmark::State& state) {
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

// The CPU of a connected, idle gateway for 30 s.
void IdleCpu(benchmark::State& state, const SettingValues& txCtrl) {
  SimulatedCapture capture("", false, [](const std::string&) {});
  SimulatedPlayback playback("", [](const std::string&) {});
  Rig rig(capture, playback, txCtrl);
  CpuShareOver30s(state);
}

void BM_IdleCpu_Connected30s(benchmark::State& state) { IdleCpu(state, {}); }

// The floor under the idle gateway: the same loop woken as often as the
// receiver completes a packet (every 120 ms), doing nothing. What a wake-up
// costs here in the kernel and the event loop alone.
void BM_IdleCpu_PacketWakeupsOnlyFloor(benchmark::State& state) {
  QTimer wake;
  wake.setTimerType(Qt::PreciseTimer);
  wake.start(std::chrono::milliseconds(kPacketMs));
  CpuShareOver30s(state);
}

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

// The longest gap between two fires of a 1 ms timer of the main loop,
// beyond its period: how long the loop could not run the sound engine.
class StallProbe {
 public:
  StallProbe() {
    m_Timer.setTimerType(Qt::PreciseTimer);
    m_Timer.setInterval(1);
    QObject::connect(&m_Timer, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      m_Longest = std::max(m_Longest, std::chrono::duration<double, std::milli>(now - m_Last).count() - 1.0);
      m_Last = now;
    });
    m_Last = Clock::now();
    m_Timer.start();
  }
  double LongestMs() const { return m_Longest; }

 private:
  QTimer m_Timer;
  Clock::time_point m_Last;
  double m_Longest = 0;
};

// A connected gateway keyed through an iLink board whose far end is slow
// to answer, driven through a rig reconfigure, a settings save, the
// operator's disconnect (with Bye) and a new connect. The iteration's time
// is the longest stall of the main loop meanwhile.
void BM_LongestMainLoopStall(benchmark::State& state) {
  const auto folder = std::filesystem::temp_directory_path() / ("olvek-stall-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  test::ModemPty pty(folder);
  test::SlowFarEnd farEnd(pty.SlavePath(), pty.Master(), /*heldMs=*/300);
  test::ManualSoundDevice capture, playback;
  Rig rig(capture, playback, {{"TYPE", "1"}, {"ILINK", "1"}, {"COM1", pty.SlavePath()}});
  GatewayController& gateway = *rig.gateway;
  int level = 1000;
  // The longest stall of each step, as counters; the longest of all is the
  // iteration's time.
  std::map<std::string, double> longest;
  const auto step = [&](const std::string& name, const std::function<void()>& work, int settleMs) {
    StallProbe probe;
    work();
    Rig::Spin(settleMs);
    longest[name] = std::max(longest[name], probe.LongestMs());
    return probe.LongestMs();
  };
  for (auto _ : state) {
    // What the loaded machine itself costs the loop, with nothing asked.
    step("idle_ms", [] {}, 1000);
    double stallMs = 0;
    stallMs = std::max(stallMs, step("reconfigure_ms", [&] {
      gateway.CloseRig();
      gateway.SetRigSetup({{"ILINK", "1"}, {"COM1", pty.SlavePath()}});
      gateway.ReconfigureRig();
    }, 1500));
    // Saved about 2 s later.
    stallMs = std::max(stallMs, step("save_ms", [&] { gateway.SetVoxLevel(++level); }, 2500));
    stallMs = std::max(stallMs, step("disconnect_ms", [&] { gateway.Disconnect(); }, 1000));
    stallMs = std::max(stallMs, step("reconnect_ms", [&] {
      if (!gateway.Connect()) std::abort();
      rig.peer.Accept(/*record=*/false);
      VersionMessage version;
      version.version = 113;
      rig.peer.Write(version);
    }, 1000));
    bench::Drain(rig.peer.Fd());
    state.SetIterationTime(stallMs / 1e3);
  }
  for (const auto& [name, ms] : longest) state.counters[name] = ms;
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_LatencyIn_ServerWriteToOutputQueue)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LatencyOut_CaptureToServerSocket)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IdleCpu_Connected30s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpu_Connected30s_EveryStageOn)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_IdleCpu_PacketWakeupsOnlyFloor)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_LongestMainLoopStall)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  return olvek::bench::RunWithGoals(argc, argv,
                                    {{"BM_LongestMainLoopStall/iterations:3/manual_time", "", 20, ""},
                                     {"BM_IdleCpu_Connected30s", "", 0.05, "cpu_share_of_one_core_percent"}});
}
