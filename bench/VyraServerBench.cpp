// vyra-server under administration: the longest gap in relayed audio while
// an administrator adds 3,000 restrictions at once (each kept in the state
// file) and then asks for the whole list again and again. A talker speaks
// at the pace of real time throughout, so a gap near 120 ms is no stall;
// the run with no restrictions added shows what the machine itself adds.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "protocol/AdminMessages.h"
#include "support/TempDir.h"
#include "support/TestStation.h"
#include "vyra-server/VyraServer.h"

namespace {

using namespace olvek;
using Clock = std::chrono::steady_clock;

constexpr int kListRequests = 50;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void BM_VyraServer_RelayGapWhileAdministering(benchmark::State& state) {
  const auto restrictions = static_cast<int>(state.range(0));
  for (auto _ : state) {
    test::TempDir dir("vyra-bench");
    server::ServerOptions options;
    options.port = 0;
    options.pingIntervalMs = 0;
    options.courtesy = false;
    options.adminPassword = "s3cret";
    options.stateFile = dir.File("restrictions");
    server::VyraServer server(options);
    if (!server.Start()) return state.SkipWithError("vyra-server did not start");
    test::TestStation admin(server.Port(), "QA1AD", "ADMIN");
    test::TestStation talker(server.Port(), "QB2CD", "R1");
    test::TestStation listener(server.Port(), "QC3DE", "R1");
    AdminRequestMessage request;
    request.text = options.adminPassword;
    if (!admin.Write(request)) return state.SkipWithError("the administrator could not log on");
    while (admin.Count(kCmdAdminNotify) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));

    std::atomic<bool> talking{true};
    std::thread speech([&] {
      (void)talker.Talk(60);  // 7.2 s
      talking = false;
    });
    // A second into the speech, everything at once.
    std::thread administration([&] {
      std::this_thread::sleep_for(std::chrono::seconds(1));
      for (int i = 0; i < restrictions; ++i) {
        AddRestrictionMessage add;
        add.record.callsign = "QX" + std::to_string(i);
        add.record.restriction = kBanned;
        add.record.reason = "benchmark";
        if (!admin.Write(add)) return;
      }
      for (int i = 0; i < kListRequests; ++i)
        if (!admin.Write(Msg(kCmdGetRestrict))) return;
    });
    // The listener's sound, watched closely: the longest wait for the next packet.
    size_t heard = listener.Count(kCmdSound);
    Clock::time_point last{};
    double longest = 0;
    while (talking) {
      const size_t now = listener.Count(kCmdSound);
      if (now != heard) {
        const auto at = Clock::now();
        if (heard > 0 && last != Clock::time_point{}) longest = std::max(longest, Ms(at - last));
        last = at;
        heard = now;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    speech.join();
    administration.join();
    const auto listsDeadline = Clock::now() + std::chrono::seconds(60);
    while (admin.Count(kCmdListRestrictions) < kListRequests && Clock::now() < listsDeadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    state.counters["longest_relay_gap_ms"] = longest;
    state.counters["packets_heard"] = static_cast<double>(heard);
    state.counters["lists_answered"] = static_cast<double>(admin.Count(kCmdListRestrictions));
    state.counters["restrictions_kept"] = static_cast<double>(server.RestrictionRecords().size());
    server.Stop();
  }
}

BENCHMARK(BM_VyraServer_RelayGapWhileAdministering)->Arg(0)->Arg(3000)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
