// Reader throughput over a socket pair beside the floor of raw recv of the
// same bytes, the reader and the writer alone on memory, a room of 100,000
// stations, and the latency of a sound message split across two writes.
// The reader is the session's: one MessageReader that reuses its messages.
// The goals are printed after the table.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Goals.h"
#include "protocol/Msg.h"
#include "protocol/UserList.h"
#include "protocol/RoomMessages.h"
#include "protocol/SoundMessage.h"
#include "protocol/WebServerMessages.h"

namespace {

using namespace olvek;

// Serialises a message with the library's own writer; the bench's messages
// all have their bytes.
std::string WireOf(const Msg& msg) {
  auto bytes = Encode(msg);
  if (!bytes) throw std::runtime_error("cannot write the bench's message: " + bytes.Reason());
  return std::move(bytes).Value();
}

std::string SoundMessageBytes() {
  SoundPayload payload;
  for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 7);
  return WireOf(SoundMessage(payload, false));
}

OptUserListMessage UserListMessage() {
  OptUserListMessage msg;
  msg.update.emplace();
  msg.update->changes.push_back({kUserStopsTalking, {0, "", "DL1ABC"}});
  msg.update->changes.push_back({kUserAddOrUpdate, {1, "Gateway Berlin 145.500", "DB0XYZ-L"}});
  msg.update->changes.push_back({kUserStartsTalking, {0, "", "DB0XYZ-L"}});
  return msg;
}

std::string UserListMessageBytes() { return WireOf(UserListMessage()); }

// Ten servers of ten rooms of ten stations: every level of the change lists.
WebServerToClientMessage ServerListMessage() {
  WebServerToClientMessage msg;
  msg.servers.emplace();
  for (int s = 0; s < 10; ++s) {
    RoomListUpdate rooms;
    for (int r = 0; r < 10; ++r) {
      UserListUpdate stations;
      for (int u = 0; u < 10; ++u)
        stations.changes.push_back({kUserAddOrUpdate, {0, "Gateway 145.500", "QA" + std::to_string(u) + "BC-L"}});
      rooms.changes.push_back({kListAddOrUpdate, "ROOM" + std::to_string(r), std::move(stations)});
    }
    msg.servers->changes.push_back({kListAddOrUpdate, "server" + std::to_string(s), s, std::move(rooms)});
  }
  return msg;
}

// The cores this process may run on, lowest first.
std::vector<int> AllowedCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> cores;
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return cores;
  for (int core = 0; core < CPU_SETSIZE; ++core)
    if (CPU_ISSET(core, &set)) cores.push_back(core);
  return cores;
}

// Keeps the calling thread on one core while it lives. The reader and its
// floor then run on the same core, and the writer on another: on a virtual
// machine whose cores differ in speed (here one runs at half the other's
// pace), the ratio would otherwise say where each landed, not what the
// reader costs.
class OnCore {
 public:
  explicit OnCore(int core) {
    ::pthread_getaffinity_np(::pthread_self(), sizeof m_Before, &m_Before);
    if (core < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(core, &one);
    ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
  }
  ~OnCore() { ::pthread_setaffinity_np(::pthread_self(), sizeof m_Before, &m_Before); }
  OnCore(const OnCore&) = delete;
  OnCore& operator=(const OnCore&) = delete;

 private:
  cpu_set_t m_Before;
};

// The reader's core and the writer's (the same when only one is allowed),
// taken before either is pinned: a new thread starts with its creator's cores.
struct Cores {
  int reader = -1;
  int writer = -1;
};
Cores ReaderAndWriterCores() {
  const auto cores = AllowedCores();
  if (cores.empty()) return {};
  return {cores.front(), cores.back()};
}

// Writes the same stream over and over from a thread until the reader hangs up.
class StreamFeeder {
 public:
  StreamFeeder(const std::string& message, int core) {
    ::socketpair(AF_UNIX, SOCK_STREAM, 0, m_Fds);
    ::fcntl(m_Fds[0], F_SETFL, ::fcntl(m_Fds[0], F_GETFL) | O_NONBLOCK);
    for (int i = 0; i < 256; ++i) m_Block += message;
    m_Thread = std::thread([this, core] {
      OnCore pinned(core);
      for (;;) {
        size_t off = 0;
        while (off < m_Block.size()) {
          const ssize_t n = ::send(m_Fds[1], m_Block.data() + off, m_Block.size() - off, MSG_NOSIGNAL);
          if (n <= 0) return;
          off += static_cast<size_t>(n);
        }
      }
    });
  }
  ~StreamFeeder() {
    ::shutdown(m_Fds[0], SHUT_RDWR);
    m_Thread.join();
    ::close(m_Fds[0]);
    ::close(m_Fds[1]);
  }
  int ReaderSocket() const { return m_Fds[0]; }

 private:
  int m_Fds[2];
  std::string m_Block;
  std::thread m_Thread;
};

// Reads one message per iteration with what `next` gives.
template <typename Next>
void ReadEach(benchmark::State& state, const std::string& message, Next next) {
  for (auto _ : state) {
    auto read = next();
    if (!read) {
      state.SkipWithError(read.Reason().c_str());
      break;
    }
    benchmark::DoNotOptimize(read.Value());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}

void ReadMessages(benchmark::State& state, const std::string& message) {
  const Cores cores = ReaderAndWriterCores();
  OnCore pinned(cores.reader);
  StreamFeeder feeder(message, cores.writer);
  StopFlag stop;
  SocketSource source(feeder.ReaderSocket(), &stop);
  MessageReader reader(source);
  ReadEach(state, message, [&] { return reader.Next(); });
}

// The parser alone: the same message read from memory, over and over.
void ReadFromMemory(benchmark::State& state, const std::string& message) {
  constexpr int kCopies = 1024;
  std::string stream;
  for (int i = 0; i < kCopies; ++i) stream += message;
  std::optional<MemorySource> source;
  std::optional<MessageReader> reader;
  int left = 0;
  ReadEach(state, message, [&] {
    if (left-- == 0) {
      source.emplace(stream);
      reader.emplace(*source);
      left = kCopies - 1;
    }
    return reader->Next();
  });
}

// One message written into memory per iteration, as SendMessage builds it.
void WriteToMemory(benchmark::State& state, const Msg& msg) {
  const size_t size = WireOf(msg).size();
  for (auto _ : state) {
    auto bytes = Encode(msg);
    if (!bytes || bytes.Value().size() != size) {
      state.SkipWithError("write failed");
      break;
    }
    benchmark::DoNotOptimize(bytes.Value().data());
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(size));
}

// The floor: the same bytes taken with plain recv in 64 KiB reads; one
// iteration is one message's worth of bytes.
void RawRecvFloor(benchmark::State& state, const std::string& message) {
  const Cores cores = ReaderAndWriterCores();
  OnCore pinned(cores.reader);
  StreamFeeder feeder(message, cores.writer);
  static thread_local char buffer[64 * 1024];
  size_t available = 0;
  for (auto _ : state) {
    while (available < message.size()) {
      const ssize_t n = ::recv(feeder.ReaderSocket(), buffer, sizeof buffer, 0);
      if (n > 0) available += static_cast<size_t>(n);
      else std::this_thread::yield();
    }
    available -= message.size();
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(message.size()));
}

// Milliseconds this thread has waited for a core, runnable but not run
// (the second field of its schedstat): what stands between its CPU time
// and its wall time on a loaded machine.
double RunQueueWaitMs() {
  std::ifstream stat("/proc/thread-self/schedstat");
  double runNs = 0, waitNs = 0;
  stat >> runNs >> waitNs;
  return waitNs / 1e6;
}

// A room of 100,000 stations built by one update and emptied station by
// station by another, with the display taken after each: it must stay
// linear in the number of changes.
void BM_UserList_HundredThousandStations(benchmark::State& state) {
  UserListUpdate adds, removes;
  for (int i = 0; i < 100000; ++i) {
    const std::string call = "QA" + std::to_string(i);
    adds.changes.push_back({kUserAddOrUpdate, {0, "comment", call}});
    removes.changes.push_back({kUserRemove, {0, "", call}});
  }
  const double waitedBefore = RunQueueWaitMs();
  for (auto _ : state) {
    UserList list;
    list.Apply(&adds);
    benchmark::DoNotOptimize(list.Display());
    list.Apply(&removes);
    benchmark::DoNotOptimize(list.Display());
  }
  state.counters["run_queue_wait_ms"] =
      benchmark::Counter((RunQueueWaitMs() - waitedBefore) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_UserList_HundredThousandStations)->Unit(benchmark::kMillisecond);

void BM_ReadMessage_Sound(benchmark::State& s) { ReadMessages(s, SoundMessageBytes()); }
void BM_RawRecvFloor_Sound(benchmark::State& s) { RawRecvFloor(s, SoundMessageBytes()); }
void BM_ReadMessage_OptUserList(benchmark::State& s) { ReadMessages(s, UserListMessageBytes()); }
void BM_RawRecvFloor_OptUserList(benchmark::State& s) { RawRecvFloor(s, UserListMessageBytes()); }
void BM_ReadMemory_Sound(benchmark::State& s) { ReadFromMemory(s, SoundMessageBytes()); }
void BM_ReadMemory_OptUserList(benchmark::State& s) { ReadFromMemory(s, UserListMessageBytes()); }
void BM_ReadMemory_ServerLists(benchmark::State& s) { ReadFromMemory(s, WireOf(ServerListMessage())); }
void BM_Write_Sound(benchmark::State& s) { WriteToMemory(s, SoundMessage(SoundPayload{}, false)); }
void BM_Write_OptUserList(benchmark::State& s) { WriteToMemory(s, UserListMessage()); }
void BM_Write_ServerLists(benchmark::State& s) { WriteToMemory(s, ServerListMessage()); }

// A sound message whose first 100 bytes arrive, then the other 99 a
// millisecond later: the time from the first write until the reader hands
// the whole message on.
void BM_SoundLatency_TwoWrites1msApart(benchmark::State& state) {
  const std::string bytes = SoundMessageBytes();
  int fds[2];
  ::socketpair(AF_UNIX, SOCK_STREAM, 0, fds);
  ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
  std::mutex lock;
  std::condition_variable wake;
  bool go = false;
  bool quit = false;
  std::chrono::steady_clock::time_point firstWrite;
  std::thread writer([&] {
    for (;;) {
      std::unique_lock<std::mutex> guard(lock);
      wake.wait(guard, [&] { return go || quit; });
      if (quit) return;
      go = false;
      firstWrite = std::chrono::steady_clock::now();
      ::send(fds[1], bytes.data(), 100, MSG_NOSIGNAL);
      guard.unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ::send(fds[1], bytes.data() + 100, bytes.size() - 100, MSG_NOSIGNAL);
    }
  });
  StopFlag stop;
  SocketSource source(fds[0], &stop);
  MessageReader reader(source);
  for (auto _ : state) {
    {
      std::lock_guard<std::mutex> guard(lock);
      go = true;
    }
    wake.notify_one();
    auto read = reader.Next();
    const auto done = std::chrono::steady_clock::now();
    std::chrono::steady_clock::time_point start;
    {
      std::lock_guard<std::mutex> guard(lock);
      start = firstWrite;
    }
    if (!read) {
      state.SkipWithError(read.Reason().c_str());
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(done - start).count());
  }
  {
    std::lock_guard<std::mutex> guard(lock);
    quit = true;
  }
  wake.notify_one();
  writer.join();
  ::close(fds[0]);
  ::close(fds[1]);
}

BENCHMARK(BM_ReadMessage_Sound);
BENCHMARK(BM_RawRecvFloor_Sound);
BENCHMARK(BM_ReadMessage_OptUserList);
BENCHMARK(BM_RawRecvFloor_OptUserList);
BENCHMARK(BM_ReadMemory_Sound);
BENCHMARK(BM_ReadMemory_OptUserList);
BENCHMARK(BM_ReadMemory_ServerLists);
BENCHMARK(BM_Write_Sound);
BENCHMARK(BM_Write_OptUserList);
BENCHMARK(BM_Write_ServerLists);
BENCHMARK(BM_SoundLatency_TwoWrites1msApart)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

int main(int argc, char** argv) {
  return olvek::bench::RunWithGoals(
      argc, argv,
      {{"BM_ReadMessage_OptUserList", "BM_RawRecvFloor_OptUserList", 3, ""},
       {"BM_ReadMessage_Sound", "BM_RawRecvFloor_Sound", 2, ""},
       {"BM_UserList_HundredThousandStations", "", 50, ""}});
}
