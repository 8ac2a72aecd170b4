// Memory and CPU under abuse: the gateway's peak memory while a server
// floods it with sound faster than real time, and vyra-server relaying one
// talker to 200 listeners (CPU per relayed packet, peak memory), measured
// on the server's own process.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "gateway/GatewayController.h"
#include "platform/SimulatedRadio.h"
#include "protocol/SoundMessage.h"
#include "support/RawPeer.h"
#include "support/GatewayParts.h"
#include "support/RecordingOperator.h"
#include "support/TestStation.h"

namespace {

using namespace olvek;
using Clock = std::chrono::steady_clock;

// A figure from /proc/PID/status, in kB.
long StatusKb(pid_t pid, const char* field) {
  // Scans the file for the first line that starts with `field` and parses the number after it;
  // std::stol skips the leading whitespace and stops at " kB", so "VmRSS:   51234 kB" gives 51234.
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  // -1 when the field is absent or the file could not be opened, for example after the process has
  // exited.
  return -1;
}

// Runs the main thread's events until `ms` have passed, handling at most 5 ms of pending events
// per pass before it checks the clock again.
void Spin(int ms) {
  const auto end = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Each iteration builds a fresh gateway against a raw peer, floods it from a second thread for 30
// s, and samples the process's resident memory every 500 ms.
void BM_GatewayPeakMemory_SoundFlood30s(benchmark::State& state) {
  // One encoded sound message with an all-default payload; the block holds 100 copies, so each
  // accepted send is counted as 100 messages.
  const auto sound = Encode(SoundMessage(SoundPayload{}, false));
  if (!sound) return state.SkipWithError(sound.Reason().c_str());
  std::string block;
  for (int i = 0; i < 100; ++i) block += sound.Value();
  for (auto _ : state) {
    // The folder is named by process id and removed at the end of the iteration, so each run
    // starts from a new settings file.
    const auto dir = std::filesystem::temp_directory_path() / ("olvek-flood-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    test::RawPeer peer;
    test::RecordingOperator ui;
    SettingsStore store((dir / "olvek.ini").string());
    MainSettings m = DefaultMainSettings();
    m.host = "127.0.0.1";
    m.port = peer.Port();
    m.callsign = "QA1BC-L";
    if (!store.SaveMainSettings(m)) std::abort();
    SimulatedCapture capture("", false, [](const std::string&) {});
    SimulatedPlayback playback("", [](const std::string&) {});
    GatewayController::Options options;
    options.makeSession = test::RealSessions();
    options.makeRig = test::RealRig(SteadyClock::Instance());
    auto gateway = std::make_unique<GatewayController>(store, ui, capture, playback, options);
    gateway->Initialise("");
    if (!gateway->Connect()) std::abort();
    peer.Accept(/*record=*/false);
    // Lets the connection settle before the baseline is read.
    Spin(300);
    const long before = StatusKb(::getpid(), "VmRSS:");

    std::atomic<bool> stop{false};
    std::atomic<long> sent{0};
    // Non-blocking sends with MSG_NOSIGNAL: a full socket buffer makes the thread sleep 200 µs
    // instead of blocking, and a closed peer raises no SIGPIPE.
    std::thread flood([&] {
      while (!stop) {
        if (::send(peer.Fd(), block.data(), block.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0) sent += 100;
        else std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
    // Starts from the baseline; over 30 s at one sample per 500 ms this takes about 60 samples.
    long peak = before;
    const auto end = Clock::now() + std::chrono::seconds(30);
    while (Clock::now() < end) {
      Spin(500);
      peak = std::max(peak, StatusKb(::getpid(), "VmRSS:"));
    }
    // The flag must be set before join, or the thread never leaves its loop.
    stop = true;
    flood.join();
    state.counters["rss_before_MB"] = before / 1024.0;
    state.counters["rss_peak_MB"] = peak / 1024.0;
    state.counters["messages_flooded"] = static_cast<double>(sent.load());
    state.counters["keyed_at_end"] = gateway->State().Status().keyed ? 1 : 0;
    bool done = false;
    gateway->Shutdown([&] { done = true; });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The gateway is destroyed explicitly, before the folder holding its settings file is removed.
    gateway.reset();
    std::filesystem::remove_all(dir);
  }
}

// Starts vyra-server as a child whose stdout is piped back, and reads the port it reports from a
// "listening on ... port N" line.
void BM_VyraServer_OneTalkerTo200Listeners(benchmark::State& state) {
  for (auto _ : state) {
    int out[2];
    if (::pipe(out) != 0) return state.SkipWithError("pipe");
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execl(OLVEK_VYRA_SERVER, OLVEK_VYRA_SERVER, "--port", "0", "--ping-interval", "0", "--no-courtesy",
              static_cast<char*>(nullptr));
      // Reached only if execl fails; _exit leaves the parent's copied stdio buffers and exit
      // handlers alone.
      _exit(127);
    }
    ::close(out[1]);
    FILE* lines = ::fdopen(out[0], "r");
    int port = 0;
    char line[256];
    while (port == 0 && std::fgets(line, sizeof line, lines))
      std::sscanf(line, "listening on %*s port %d", &port);
    // A port of 0 means the output ended before any such line was seen.
    if (port == 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
      return state.SkipWithError("vyra-server did not start");
    }
    {
      // The scope ends before the server is killed, so all 201 stations are destroyed while it
      // still runs.
      std::vector<std::unique_ptr<test::TestStation>> listeners;
      for (int i = 0; i < 200; ++i)
        listeners.push_back(std::make_unique<test::TestStation>(port, "QL" + std::to_string(i), "R1"));
      test::TestStation talker(port, "QB2CD", "R1");
      std::this_thread::sleep_for(std::chrono::seconds(1));
      // Reads utime and stime, fields 14 and 15 of /proc/PID/stat, in clock ticks; parsing starts
      // after the last ')' because the command name may contain spaces, and the state field plus
      // ten more make the 11 skipped.
      auto cpu = [&] {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), {});
        std::istringstream fields(text.substr(text.rfind(')') + 2));
        std::string skip;
        long utime = 0, stime = 0;
        for (int i = 0; i < 11; ++i) fields >> skip;
        fields >> utime >> stime;
        return static_cast<double>(utime + stime) / static_cast<double>(::sysconf(_SC_CLK_TCK));
      };
      const double cpuBefore = cpu();
      // 84 packets of 120 ms each come to 10.08 s of speech.
      constexpr int kPackets = 84;  // ten seconds of speech
      Status talked = talker.Talk(kPackets);
      if (talked) talked = talker.EndTx();
      // Gives the last relays time to reach the listeners before the CPU is read again.
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const double cpuUsed = cpu() - cpuBefore;
      size_t received = 0;
      // With every packet relayed, 84 × 200 = 16,800.
      for (const auto& l : listeners) received += l->Count(kCmdSound);
      state.counters["relayed_packets"] = static_cast<double>(received);
      state.counters["server_cpu_us_per_relayed_packet"] = received ? cpuUsed * 1e6 / received : 0;
      // VmHWM is the child's peak resident size.
      state.counters["server_peak_rss_MB"] = StatusKb(pid, "VmHWM:") / 1024.0;
      if (!talked) state.SkipWithError(("the talker could not send: " + talked.Reason()).c_str());
    }
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    // fclose also closes out[0], the descriptor fdopen took over.
    std::fclose(lines);
  }
}

BENCHMARK(BM_GatewayPeakMemory_SoundFlood30s)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_VyraServer_OneTalkerTo200Listeners)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
