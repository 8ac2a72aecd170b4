// Another station in a room, speaking the protocol through the library:
// it logs on, talks with a test tone and records what it receives.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "audio/SoundPacket.h"
#include "core/Clock.h"
#include "protocol/AdminMessages.h"
#include "protocol/Msg.h"
#include "protocol/RoomMessages.h"
#include "protocol/SoundMessage.h"
#include "support/MessageRecorder.h"

namespace olvek::test {

// Writes the test asks for report how they went; a station that cannot
// connect and log on throws from its constructor.
class TestStation {
 public:
  // `from`: the loopback address it connects from (127.0.0.1 unless given),
  // so that stations can differ in address.
  TestStation(int port, const std::string& call, const std::string& room, const char* from = nullptr) {
    m_Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (from) {
      sockaddr_in own{};
      own.sin_family = AF_INET;
      if (::inet_pton(AF_INET, from, &own.sin_addr) != 1 ||
          ::bind(m_Fd, reinterpret_cast<sockaddr*>(&own), sizeof own) != 0)
        Fail(Error::FromErrno(std::string("bind to ") + from));
    }
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(m_Fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) Fail(Error::FromErrno("connect"));
    const int one = 1;
    ::setsockopt(m_Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    ::fcntl(m_Fd, F_SETFL, ::fcntl(m_Fd, F_GETFL) | O_NONBLOCK);
    VersionMessage version;
    version.version = 250;
    if (const Status sent = Write(version); !sent) Fail(sent.Failure());
    JoinMessage join;
    join.callsign = call;
    join.room = room;
    if (const Status sent = Write(join); !sent) Fail(sent.Failure());
    m_Recorder.Start(m_Fd, m_Stop, [this](Msg& msg) {
      if (msg.Command() == kCmdTalking) m_Talkers.push_back(static_cast<TalkingMessage&>(msg).callsign);
      if (msg.Command() == kCmdSound && m_Heard.size() < kMaxHeard)
        m_Heard.push_back(static_cast<SoundMessage&>(msg).payload);
      if (msg.Command() == kCmdAdminNotify) m_Statistics = static_cast<AdminNotifyMessage&>(msg).users;
      if (msg.Command() == kCmdListRestrictions)
        m_Restrictions = static_cast<ListRestrictionsMessage&>(msg).restrictions;
      // A station whose answer cannot go out has lost its server: it listens no more.
      if (msg.Command() == kCmdPing && !Write(Msg(kCmdPing))) m_Stop.Raise();
    });
  }
  ~TestStation() {
    m_Stop.Raise();
    ::shutdown(m_Fd, SHUT_RDWR);
    m_Recorder.Join();
    ::close(m_Fd);
  }

  static SoundPayload TonePayload() {
    std::vector<int16_t> s(960);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<int16_t>(12000 * std::sin(6.2831853 * 1000 * i / 8000));
    SoundPacket p(std::move(s));
    p.Encode();
    return p.payload;
  }

  // `packets` sound messages, one every 120 ms, up to the first that
  // cannot go out.
  Status Talk(int packets) { return Talk(packets, TonePayload()); }
  Status Talk(int packets, const SoundPayload& payload) {
    auto next = std::chrono::steady_clock::now();
    for (int i = 0; i < packets; ++i) {
      if (Status sent = Write(SoundMessage(payload, false)); !sent) return sent;
      next += std::chrono::milliseconds(120);
      std::this_thread::sleep_until(next);
    }
    return {};
  }
  // The same on a server whose clock the test moves: the clock moves on
  // 120 ms after each message instead of the station waiting for it.
  Status Talk(int packets, ManualClock& clock) {
    const auto payload = TonePayload();
    for (int i = 0; i < packets; ++i) {
      if (Status sent = Write(SoundMessage(payload, false)); !sent) return sent;
      clock.Advance(120);
    }
    return {};
  }
  Status EndTx() { return Write(Msg(kCmdEndTx)); }
  Status Silence(int messages) {
    for (int i = 0; i < messages; ++i)
      if (Status sent = Write(SoundMessage()); !sent) return sent;
    return {};
  }

  size_t Count(uint8_t command) const { return m_Recorder.Count(command); }
  // The voice it has received (the first kMaxHeard sound messages).
  std::vector<SoundPayload> Heard() const {
    std::lock_guard<std::mutex> guard(m_Recorder.Lock());
    return m_Heard;
  }
  std::vector<std::string> Talkers() const {
    std::lock_guard<std::mutex> guard(m_Recorder.Lock());
    return m_Talkers;
  }

  // What the last admin notification and restrictions list held.
  std::vector<AdminUserStuff> Statistics() const {
    std::lock_guard<std::mutex> guard(m_Recorder.Lock());
    return m_Statistics;
  }
  std::vector<RestrictedUserInfo> Restrictions() const {
    std::lock_guard<std::mutex> guard(m_Recorder.Lock());
    return m_Restrictions;
  }

  Status Write(const Msg& msg) {
    std::lock_guard<std::mutex> guard(m_WriteLock);
    return SendMessage(m_Fd, msg, &m_Stop);
  }

 private:
  [[noreturn]] void Fail(const Error& failure) {
    ::close(m_Fd);
    throw std::runtime_error("test station: " + failure.text);
  }

  int m_Fd = -1;
  StopFlag m_Stop;
  MessageRecorder m_Recorder;
  std::mutex m_WriteLock;
  // Guarded by the recorder's lock.
  std::vector<std::string> m_Talkers;
  std::vector<AdminUserStuff> m_Statistics;
  std::vector<RestrictedUserInfo> m_Restrictions;
  static constexpr size_t kMaxHeard = 5000;  // ten minutes
  std::vector<SoundPayload> m_Heard;
};

}  // namespace olvek::test
