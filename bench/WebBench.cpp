// What the web page costs a connected gateway: 20 idle /api/events streams
// against the same idle gateway without them (CPU, as a share of one core),
// and /api/status asked 200 times a second from loopback (its p99), with the
// gateway's relay timed meanwhile against the same relay without the load
// (the median from the server's write to the room audio in the gateway's
// hands). The clients run in a child process, so that only the gateway's
// own work is counted; each goal is printed after the table.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <map>

#include "ConnectedGateway.h"
#include "Goals.h"
#include "platform/SimulatedRadio.h"
#include "support/ManualSoundDevice.h"
#include "web/WebServer.h"

namespace {

using namespace olvek;
using bench::Clock;

constexpr int kStreams = 20;
constexpr int kRequestsPerSecond = 200;
constexpr int kIdleSeconds = 30;

// The connected gateway with its web page on a free loopback port.
struct PagedGateway {
  PagedGateway(SoundDevice& capture, SoundDevice& playback) : connected(capture, playback) {
    WebSettings web;
    web.port = 0;
    web.listen = "127.0.0.1";
    web.maxClients = 256;
    EventStreamLimits limits;
    limits.maxStreams = kStreams + 4;
    page = std::make_unique<WebServer>(connected.gateway->State(), *connected.gateway, web, SteadyClock::Instance(),
                                       limits);
    const auto listening = page->Start();
    if (!listening) std::abort();
    webPort = *listening;
  }

  bench::ConnectedGateway connected;
  std::unique_ptr<WebServer> page;  // destroyed before the gateway it shows
  uint16_t webPort = 0;
};

void Spin(int ms) { bench::ConnectedGateway::Spin(ms); }

int ConnectTo(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void SendAll(int fd, const char* text) { (void)!::send(fd, text, std::strlen(text), MSG_NOSIGNAL); }

// The clients, in a child process that only makes system calls (the
// parent's threads hold locks it must not touch). It runs until killed.
pid_t Fork(const std::function<void()>& clients) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    clients();
    ::_exit(0);
  }
  return pid;
}

void Stop(pid_t child) {
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
}

// Opens `kStreams` event streams and reads whatever comes on them.
void ReadStreams(uint16_t port) {
  static pollfd fds[kStreams];
  static char buffer[65536];
  for (auto& p : fds) {
    p = {ConnectTo(port), POLLIN, 0};
    SendAll(p.fd, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  }
  for (;;) {
    ::poll(fds, kStreams, -1);
    for (auto& p : fds)
      if (p.revents & POLLIN) (void)!::recv(p.fd, buffer, sizeof buffer, 0);
  }
}

double CpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The CPU of the connected, idle gateway with its page for 30 s, as a
// share of one core; with `streams`, 20 pages watch it meanwhile.
void IdleWithPage(benchmark::State& state, bool streams) {
  SimulatedCapture capture("", false, [](const std::string&) {});
  SimulatedPlayback playback("", [](const std::string&) {});
  PagedGateway rig(capture, playback);
  pid_t watchers = -1;
  if (streams) {
    watchers = Fork([port = rig.webPort] { ReadStreams(port); });
    const auto end = Clock::now() + std::chrono::seconds(20);
    while (rig.page->EventStreamCount() < static_cast<size_t>(kStreams) && Clock::now() < end)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (rig.page->EventStreamCount() < static_cast<size_t>(kStreams)) state.SkipWithError("the streams did not open");
    Spin(1000);
  }
  for (auto _ : state) {
    const double before = CpuSeconds();
    const auto start = Clock::now();
    QEventLoop loop;
    QTimer::singleShot(kIdleSeconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["cpu_share_of_one_core_percent"] = 100.0 * (CpuSeconds() - before) / wall;
    state.SetIterationTime(wall);
  }
  if (watchers > 0) Stop(watchers);
}

void BM_WebIdle_GatewayFloor30s(benchmark::State& state) { IdleWithPage(state, false); }
void BM_WebIdle_20EventStreams30s(benchmark::State& state) { IdleWithPage(state, true); }

// Microseconds this thread has waited runnable for a core (its schedstat).
float RunQueueWaitUs() {
  std::ifstream stat("/proc/thread-self/schedstat");
  double runNs = 0, waitNs = 0;
  stat >> runNs >> waitNs;
  return static_cast<float>(waitNs / 1e3);
}

// Asks for /api/status `kRequestsPerSecond` times a second, one connection
// each, and writes each answer's time in microseconds to `out` until
// killed, with the part of it that the asker itself waited for a core.
void AskForStatus(uint16_t port, int out) {
  const auto period = std::chrono::microseconds(1000000 / kRequestsPerSecond);
  auto next = Clock::now();
  static char buffer[65536];
  for (;;) {
    next += period;
    const float waitedBefore = RunQueueWaitUs();
    const auto start = Clock::now();
    const int fd = ConnectTo(port);
    if (fd >= 0) {
      SendAll(fd, "GET /api/status HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
      }
      ::close(fd);
      const float times[2] = {std::chrono::duration<float, std::micro>(Clock::now() - start).count(),
                              RunQueueWaitUs() - waitedBefore};
      (void)!::write(out, times, sizeof times);
    }
    std::this_thread::sleep_until(next);
  }
}

// From the server's write of a sound message to the room audio on the
// main thread, 1000 times; with `load`, while /api/status is asked for.
void RelayUnderStatusLoad(benchmark::State& state, bool load) {
  test::ManualSoundDevice capture, playback;
  PagedGateway rig(capture, playback);
  int pipe[2] = {-1, -1};
  pid_t asker = -1;
  if (load) {
    if (::pipe2(pipe, O_CLOEXEC) != 0) std::abort();
    asker = Fork([port = rig.webPort, out = pipe[1]] { AskForStatus(port, out); });
    ::close(pipe[1]);
    Spin(500);
  }
  std::vector<double> relay;
  for (auto _ : state) {
    const double us = rig.connected.RelayOnceUs(playback);
    relay.push_back(us);
    state.SetIterationTime(us / 1e6);
    // A pause between two messages, with or without the page asked meanwhile.
    Spin(20);
  }
  std::sort(relay.begin(), relay.end());
  state.counters["relay_median_us"] = relay[relay.size() / 2];
  if (load) {
    Stop(asker);
    std::vector<float> answers, served;
    float times[2] = {};
    while (::read(pipe[0], times, sizeof times) == static_cast<ssize_t>(sizeof times)) {
      answers.push_back(times[0]);
      served.push_back(times[0] - times[1]);
    }
    ::close(pipe[0]);
    std::sort(answers.begin(), answers.end());
    std::sort(served.begin(), served.end());
    if (!answers.empty()) {
      const size_t p99 = std::min(answers.size() - 1, answers.size() * 99 / 100);
      state.counters["status_answers"] = static_cast<double>(answers.size());
      state.counters["status_median_us"] = answers[answers.size() / 2];
      state.counters["status_p99_us"] = answers[p99];
      // Less the time the asker itself waited for a core: what the machine's
      // load adds on the client's side, not the gateway's answer.
      state.counters["status_p99_less_asker_wait_us"] = served[p99];
    }
  }
}

void BM_WebStatus_RelayFloor(benchmark::State& state) { RelayUnderStatusLoad(state, false); }
void BM_WebStatus_200PerSecond(benchmark::State& state) { RelayUnderStatusLoad(state, true); }

BENCHMARK(BM_WebIdle_GatewayFloor30s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WebIdle_20EventStreams30s)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_WebStatus_RelayFloor)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WebStatus_200PerSecond)->UseManualTime()->Iterations(1000)->Unit(benchmark::kMicrosecond);

// The page's goals, from the counters of this run.
class WebGoals : public bench::GoalReporter {
 public:
  WebGoals() : GoalReporter({}) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const auto& run : runs)
      for (const auto& [name, counter] : run.counters) m_Counters[run.benchmark_name()][name] = counter.value;
    GoalReporter::ReportRuns(runs);
  }
  void Finalize() override {
    GoalReporter::Finalize();
    auto value = [this](const char* run, const char* counter) {
      const auto found = m_Counters.find(run);
      if (found == m_Counters.end()) return -1.0;
      const auto c = found->second.find(counter);
      return c == found->second.end() ? -1.0 : c->second;
    };
    std::string lines;
    char line[320];
    const double floor = value("BM_WebIdle_GatewayFloor30s/iterations:1/manual_time", "cpu_share_of_one_core_percent");
    const double watched = value("BM_WebIdle_20EventStreams30s/iterations:1/manual_time", "cpu_share_of_one_core_percent");
    if (floor >= 0 && watched >= 0) {
      const double more = watched - floor;
      std::snprintf(line, sizeof line,
                    "  20 idle event streams: %+.3f %% of a core above the idle gateway (%.3f %% against %.3f %%; "
                    "goal <= +0.1 %%): %s\n",
                    more, watched, floor, more <= 0.1 ? "met" : "NOT met");
      lines += line;
    }
    const double p99 = value("BM_WebStatus_200PerSecond/iterations:1000/manual_time", "status_p99_us");
    const double loaded = value("BM_WebStatus_200PerSecond/iterations:1000/manual_time", "relay_median_us");
    const double quiet = value("BM_WebStatus_RelayFloor/iterations:1000/manual_time", "relay_median_us");
    if (p99 >= 0) {
      const double median = value("BM_WebStatus_200PerSecond/iterations:1000/manual_time", "status_median_us");
      const double lessWait =
          value("BM_WebStatus_200PerSecond/iterations:1000/manual_time", "status_p99_less_asker_wait_us");
      std::snprintf(line, sizeof line,
                    "  /api/status at %d/s: p99 %.2f ms (goal < 5 ms): %s; median %.2f ms; p99 less the asker's own "
                    "wait for a core %.2f ms\n",
                    kRequestsPerSecond, p99 / 1000, p99 < 5000 ? "met" : "NOT met", median / 1000, lessWait / 1000);
      lines += line;
    }
    if (loaded > 0 && quiet > 0) {
      // "Unchanged within noise": the medians of two quiet runs differ by up
      // to about a quarter on this kind of machine.
      std::snprintf(line, sizeof line,
                    "  relay median meanwhile / without the load: %.2fx (%.0f us against %.0f us; goal <= 1.25x): %s\n",
                    loaded / quiet, loaded, quiet, loaded / quiet <= 1.25 ? "met" : "NOT met");
      lines += line;
    }
    if (!lines.empty()) GetOutputStream() << "Web page goals, from this run:\n" << lines;
  }

 private:
  std::map<std::string, std::map<std::string, double>> m_Counters;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ::signal(SIGPIPE, SIG_IGN);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  WebGoals reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
