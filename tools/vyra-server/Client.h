// One connection to the server: its socket and threads, its queue of
// messages to send, and what the server knows of the station on it.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <thread>

#include "core/StopFlag.h"
#include "vyra-server/OutQueue.h"
#include "vyra-server/Restrictions.h"

namespace olvek::server {

// A talker may run this many packets ahead of real time; what comes faster
// is not relayed.
inline constexpr double kTalkerBurstPackets = 10;

struct Client {
  explicit Client(size_t maxQueueBytes) : out(maxQueueBytes) {}

  int id = 0;
  int fd = -1;
  std::string peer;
  uint32_t address = 0;  // IPv4, most significant octet first
  StopFlag stop;
  OutQueue out;
  std::atomic<bool> closeAfterFlush{false};
  std::atomic<bool> fellBehind{false};
  std::thread reader;
  std::thread writer;
  // Guarded by the server's lock.
  std::string call;
  std::string room;
  std::string comment;
  int version = 0;
  bool joined = false;
  bool admin = false;
  // The restrictions this administrator set: they never apply to its own
  // session, so that it cannot lock itself out.
  std::set<Restrictions::Key> issued;
  // Statistics for the administrators: messages each way, and the last
  // ping's round trip (0 until one came back).
  std::atomic<uint32_t> received{0};
  std::atomic<uint32_t> transmitted{0};
  int32_t pingMs = 0;
  std::optional<uint32_t> pingSentAt;
  // An administrator's statistics are out of date, and when it last had them.
  bool notifyDue = false;
  std::optional<uint32_t> lastNotifyAt;
  // The talker's allowance of packets, refilled as the clock moves on.
  double credit = kTalkerBurstPackets;
  uint32_t creditAt = 0;
};

}  // namespace olvek::server
