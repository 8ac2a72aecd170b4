/*
 * Connects to a server and runs one session over a TCP socket with three threads. A connector
 * resolves and connects; then a receiver reads and dispatches messages and a sender drains the
 * sound queue, the message queue and ping answers. Every event reaches the main thread by a queued
 * call on the context object and is dropped there if the session is no longer current; floods are
 * bounded by in-flight counters or merged into one waiting value. The calls go Open, then Begin
 * after OnConnected, then End, which joins every thread and defers the socket's close.
 */
#include "session/ServerSession.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <QTimer>

#include <cerrno>
#include <cstring>

#include "core/Trace.h"
#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"
#include "session/SoundMessages.h"

namespace olvek {
namespace {

// How many silent packets end a transmission for a server older than kFirstVersionWithEndTx.
constexpr int kEndTxSilences = 15;
constexpr int kCloseDelayMs = 500;

}  // namespace

Result<FdOwner> ConnectTo(const std::string& host, int port, const NameLookup& lookup, const StopFlag& stop) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  Result<in_addr> resolved = ResolveHost(host, lookup, stop);
  if (!resolved) return resolved.Failure();
  addr.sin_addr = resolved.Value();
  // Nonblocking, so connect returns EINPROGRESS at once and the wait below can watch the stop flag
  // as well; CLOEXEC keeps the socket out of spawned processes.
  FdOwner sock(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!sock.Valid()) return Error::FromErrno("socket");
  int err = 0;
  if (::connect(sock.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    err = errno;
    if (err == EINPROGRESS) {
      pollfd fds[2] = {{sock.Get(), POLLOUT, 0}, {stop.WakeFd(), POLLIN, 0}};
      // Without a stop descriptor only the socket is watched, so a stop then shows only once the
      // connect ends or the timeout passes.
      const int n = ::poll(fds, stop.WakeFd() >= 0 ? 2 : 1, kConnectTimeoutMs);
      socklen_t len = sizeof err;
      // The stop is checked first, so it wins even if the connect also finished; a poll that
      // returns 0 means the time ran out; otherwise SO_ERROR holds the connect's outcome, 0 on
      // success.
      if (stop.IsRaised()) {
        err = ECANCELED;
      } else if (n == 0) {
        err = ETIMEDOUT;
      } else if (::getsockopt(sock.Get(), SOL_SOCKET, SO_ERROR, &err, &len) != 0) {
        err = errno;
      }
    }
  }
  if (err != 0) return Error{err, "connection to " + host + ":" + std::to_string(port) + " failed: " + std::strerror(err)};
  // Small messages go out at once.
  const int one = 1;
  ::setsockopt(sock.Get(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  // A link that dies without a reset (a crashed server, an expired NAT
  // entry) is noticed by the kernel too.
  const int idleSeconds = 20, intervalSeconds = 5, probes = 4;
  ::setsockopt(sock.Get(), SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
  ::setsockopt(sock.Get(), IPPROTO_TCP, TCP_KEEPIDLE, &idleSeconds, sizeof idleSeconds);
  ::setsockopt(sock.Get(), IPPROTO_TCP, TCP_KEEPINTVL, &intervalSeconds, sizeof intervalSeconds);
  ::setsockopt(sock.Get(), IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
  // With the keepalive values above, the kernel gives up on a quiet dead link after about 20 + 4 ×
  // 5 = 40 seconds.
  return sock;
}

ServerSession::ServerSession(SessionSettings settings, int id, SessionEvents& events, QObject& context,
                             MsgQueue<SoundPacket>& sound, Wakeup& senderWake)
    : m_Settings(std::move(settings)),
      m_Id(id),
      m_Events(events),
      m_Context(context),
      m_Sound(sound),
      m_SenderWake(senderWake) {}

ServerSession::~ServerSession() { End(false); }

// The lambda captures the session id and a pointer to the events rather than this, so it can still
// run after the session is gone; events of a session that is no longer current are dropped.
void ServerSession::Post(std::function<void(SessionEvents&)> event) {
  QMetaObject::invokeMethod(
      &m_Context,
      [events = &m_Events, id = m_Id, event = std::move(event)] {
        if (events->CurrentSession() == id) event(*events);
      },
      Qt::QueuedConnection);
}

void ServerSession::PostCounted(const std::shared_ptr<std::atomic<int>>& inFlight, int limit,
                                std::function<void(SessionEvents&)> event) {
  // The counter rises here and falls when the main thread runs the event, so with limit L at most
  // L such events wait at once; any more are lost, not delayed.
  if (inFlight->load() >= limit) {
    OLVEK_TRACE("main thread behind: an event is dropped\n");
    return;
  }
  ++*inFlight;
  Post([inFlight, event = std::move(event)](SessionEvents& e) {
    --*inFlight;
    event(e);
  });
}

template <typename T, typename Change, typename Deliver>
void ServerSession::PostLatest(const std::shared_ptr<LatestValue<T>>& slot, Change&& change, Deliver deliver) {
  // Update returns false when a delivery is already queued; that delivery takes the newer value,
  // so a burst becomes one delivery with the last state.
  if (!slot->Update(std::forward<Change>(change))) return;  // the waiting delivery takes it
  Post([slot, deliver](SessionEvents& e) {
    if (auto value = slot->Take()) deliver(e, std::move(*value));
  });
}

void ServerSession::Queue(std::unique_ptr<Msg> msg) {
  // A server that sends without reading gets no queue without end.
  if (m_Messages.Count() >= kMaxQueuedMessages) {
    OLVEK_TRACE("the server does not read: a message is dropped\n");
    return;
  }
  m_Messages.Add(std::move(msg));
  m_SenderWake.Signal();
}

// The connect runs on its own thread so that Open returns at once; the outcome comes back as
// OnConnectFailed or OnConnected.
void ServerSession::Open() { m_Connector = std::thread([this] { ConnectLoop(); }); }

void ServerSession::ConnectLoop() {
  Result<FdOwner> connected = ConnectTo(m_Settings.host, m_Settings.port, m_Settings.lookup, m_Stop);
  if (!connected) {
    Post([reason = connected.Reason()](SessionEvents& e) { e.OnConnectFailed(reason); });
    return;
  }
  // The socket is stored before OnConnected is posted, and Begin joins this thread before it reads
  // the socket.
  m_Socket = std::move(connected).Value();
  Post([](SessionEvents& e) { e.OnConnected(); });
}

void ServerSession::Begin() {
  // Joining the connector makes m_Socket settled; with no socket, or once the receiver is running,
  // the call does nothing.
  if (m_Connector.joinable()) m_Connector.join();
  if (!m_Socket.Valid() || m_Receiver.joinable()) return;
  // Queued before the threads start, so it is the first of the queued messages the sender writes.
  auto version = std::make_unique<VersionMessage>();
  version->version = m_Settings.clientVersion;
  Queue(std::move(version));
  m_Sender = std::thread([this] { SenderLoop(); });
  m_Receiver = std::thread([this] { ReceiverLoop(); });
}

// Runs on the receiver thread when the server's version arrives. The stored version then decides
// the HD, password and end-of-transmission forms, and the join follows at once.
void ServerSession::LogOn(int serverVersion) {
  m_ServerVersion = serverVersion;
  if (serverVersion >= kFirstVersionWithHd) {
    auto mine = std::make_unique<VersionMessage>();
    mine->SetCommand(kCmdVersionHd);
    mine->version = m_Settings.clientVersion;
    mine->volumeSerial = m_Settings.volumeSerial;
    Queue(std::move(mine));
  }
  Join(m_Settings.join);
}

void ServerSession::Join(const JoinValues& values) {
  auto join = std::make_unique<JoinMessage>();
  join->callsign = values.callsign;
  join->room = values.room;
  join->comment = values.comment;
  // From kFirstVersionWithPassword on, the join carries the server password under its own command;
  // older servers get the plain join.
  if (m_ServerVersion >= kFirstVersionWithPassword) {
    join->SetCommand(kCmdJoinWithPassword);
    join->serverPassword = values.serverPassword;
  }
  Queue(std::move(join));
}

void ServerSession::AdminRequest(const std::string& password) {
  auto request = std::make_unique<AdminRequestMessage>();
  request->text = password;
  Queue(std::move(request));
}

void ServerSession::RequestRestrictions() { Queue(std::make_unique<Msg>(kCmdGetRestrict)); }

void ServerSession::ChangeRestriction(const RestrictedUserInfo& record, bool add) {
  std::unique_ptr<RestrictionRequestMessage> request;
  if (add)
    request = std::make_unique<AddRestrictionMessage>();
  else
    request = std::make_unique<RemoveRestrictionMessage>();
  request->record = record;
  Queue(std::move(request));
}

void ServerSession::EndTransmission() {
  // Newer servers take an explicit end message; older ones get 15 silent packets on the sound
  // path.
  if (m_ServerVersion >= kFirstVersionWithEndTx) {
    Queue(std::make_unique<Msg>(kCmdEndTx));
    return;
  }
  for (int i = 0; i < kEndTxSilences; ++i) {
    auto silence = std::make_unique<SoundPacket>();
    silence->silent = true;
    m_Sound.Add(std::move(silence));
  }
  m_SenderWake.Signal();
}

void ServerSession::ReceiverLoop() {
  SocketSource source(m_Socket.Get(), &m_Stop, m_Settings.quietLimitMs);
  MessageReader reader(source);
  while (!m_Stop.IsRaised()) {
    auto read = reader.Next();
    if (!read) {
      const Error& failure = read.Failure();
      if (!m_Stop.IsRaised()) OLVEK_TRACE("receive ended, code %d: %s\n", failure.code, failure.text.c_str());
      // A read that fails with ETIMEDOUT means the server went quiet for longer than quietLimitMs,
      // the limit given to the source.
      if (failure.code == ETIMEDOUT) Post([](SessionEvents& e) { e.OnServerSilent(); });
      break;
    }
    Dispatch(*read.Value());
  }
  // Raising the stop and waking the sender ends the sender too, so a failure in either loop ends
  // both; each loop posts OnEnded.
  m_Stop.Raise();
  m_SenderWake.Signal();
  Post([](SessionEvents& e) { e.OnEnded(); });
}

void ServerSession::Dispatch(Msg& msg) {
  switch (msg.Command()) {
    case kCmdSound:
    case kCmdSilence: {
      // A flood beyond the bound is dropped here (the controller bounds its
      // playback queue the same way). std::function needs a copyable
      // capture; the packet moves on once.
      auto packet = std::make_shared<std::unique_ptr<SoundPacket>>(MakePacket(static_cast<SoundMessage&>(msg)));
      PostCounted(m_AudioInFlight, kMaxAudioEventsInFlight,
                  [packet](SessionEvents& e) { e.OnRoomAudio(std::move(*packet)); });
      break;
    }
    case kCmdRoomList: {
      auto& list = static_cast<RoomListMessage&>(msg);
      PostRoom(m_Room->PutLists(std::move(list.callsigns), std::move(list.comments)));
      break;
    }
    case kCmdTalking:
      PostRoom(m_Room->PutTalker(std::move(static_cast<TalkingMessage&>(msg).callsign)));
      break;
    case kCmdSendId:
    case kCmdCourtesy:
    case kCmdIdleId:
      PostCounted(m_OthersInFlight, kMaxOtherEventsInFlight,
                  [command = msg.Command()](SessionEvents& e) { e.OnServerRequest(command); });
      break;
    case kCmdVersion: {
      const int version = static_cast<VersionMessage&>(msg).version;
      LogOn(version);
      PostCounted(m_OthersInFlight, kMaxOtherEventsInFlight,
                  [version](SessionEvents& e) { e.OnServerVersion(version); });
      break;
    }
    case kCmdText:
      PostCounted(m_OthersInFlight, kMaxOtherEventsInFlight,
                  [text = static_cast<TextMessage&>(msg).text](SessionEvents& e) { e.OnServerText(text); });
      break;
    case kCmdPing:
      // The sender answers the ping and clears the flag, so several pings that arrive before it
      // runs get one answer.
      m_PingPending = true;
      m_SenderWake.Signal();
      break;
    case kCmdAdminNotify: {
      std::vector<std::string> lines;
      std::string room;
      for (const auto& user : static_cast<AdminNotifyMessage&>(msg).users) lines.push_back(user.StatisticsLine(room));
      // The change runs now, by reference, while msg and lines are still alive; only the delivery
      // lambda is kept.
      PostLatest(m_Statistics, [&](std::vector<std::string>& waiting) { waiting = std::move(lines); },
                 [](SessionEvents& e, std::vector<std::string> value) { e.OnStatistics(std::move(value)); });
      break;
    }
    case kCmdListRestrictions:
      PostLatest(
          m_Restrictions,
          [&](std::vector<RestrictedUserInfo>& waiting) {
            waiting = std::move(static_cast<ListRestrictionsMessage&>(msg).restrictions);
          },
          [](SessionEvents& e, std::vector<RestrictedUserInfo> value) { e.OnRestrictions(std::move(value)); });
      break;
    case kCmdActiveRooms:
      PostLatest(
          m_ActiveRooms,
          [&](std::vector<std::string>& waiting) { waiting = std::move(static_cast<ActiveRoomsMessage&>(msg).rooms); },
          [](SessionEvents& e, std::vector<std::string> value) { e.OnActiveRooms(std::move(value)); });
      break;
    case kCmdOptUserList: {
      // Applied in place; the lists are made once, when the main thread
      // takes the room.
      const auto& update = static_cast<OptUserListMessage&>(msg).update;
      PostRoom(m_Room->Apply(update ? &*update : nullptr));
      break;
    }
    default:
      break;  // the restriction list waits for the restrictions editor
  }
}

void ServerSession::PostRoom(bool fresh) {
  if (!fresh) return;  // the waiting take gets this change too
  // The posted take copies the lists out of the mailbox once, on the main thread; a take that
  // finds nothing waiting does nothing.
  Post([room = m_Room](SessionEvents& e) {
    auto update = room->Take();
    if (!update) return;
    if (update->lists) e.OnRoomList(std::move(update->lists->callsigns), std::move(update->lists->comments));
    if (update->talker) e.OnTalker(std::move(*update->talker));
  });
}

void ServerSession::SenderLoop() {
  const int sock = m_Socket.Get();
  bool ok = true;
  auto answerPing = [&] {
    // A ping is answered before each queued write, so it never waits behind a long run of sound.
    if (ok && m_PingPending.exchange(false)) ok = SendMessage(sock, Msg(kCmdPing), &m_Stop).Ok();
  };
  while (ok && !m_Stop.IsRaised()) {
    // Shared with the next session's sender: the stop ends the wait even
    // when that one took the signal.
    m_SenderWake.WaitUnless([this] { return m_Stop.IsRaised(); });
    answerPing();
    // Once stopped it takes nothing more: what waits belongs to the next session.
    while (ok && !m_Stop.IsRaised()) {
      // On each wakeup, sound is drained before queued messages; any failed write sets ok to false
      // and ends every loop.
      auto packet = m_Sound.Take();
      if (!packet) break;
      answerPing();
      if (ok) ok = SendMessage(sock, *MakeSoundMessage(*packet), &m_Stop).Ok();
    }
    while (ok && !m_Stop.IsRaised()) {
      auto msg = m_Messages.Take();
      if (!msg) break;
      answerPing();
      if (ok) ok = SendMessage(sock, *msg, &m_Stop).Ok();
    }
  }
  // Raised so that the receiver, whose reads are given m_Stop, ends as well.
  m_Stop.Raise();
  Post([](SessionEvents& e) { e.OnEnded(); });
}

void ServerSession::Stop() {
  m_Stop.Raise();
  m_SenderWake.Signal();
}

void ServerSession::End(bool sayBye) {
  // A second call, such as the destructor's after an explicit End, returns here.
  if (m_Ended) return;
  m_Ended = true;
  Stop();
  // Every thread is joined before the socket is used here, so Bye is written by this thread alone.
  if (m_Connector.joinable()) m_Connector.join();
  if (m_Receiver.joinable()) m_Receiver.join();
  if (m_Sender.joinable()) m_Sender.join();
  if (!m_Socket.Valid()) return;
  if (sayBye) {
    const bool sent = SendMessage(m_Socket.Get(), Msg(kCmdBye), nullptr).Ok();
    OLVEK_TRACE("Bye Message Sent :");
    OLVEK_TRACE(sent ? "Successfully\n" : "Failed\n");
  }
  ::shutdown(m_Socket.Get(), SHUT_RDWR);
  // Closed a little later, by a timer of the main thread (where the
  // context lives), so that neither thread waits for it; gone at once with
  // the context.
  QMetaObject::invokeMethod(
      &m_Context,
      [context = &m_Context, fd = std::make_shared<FdOwner>(m_Socket.Release())] {
        // The timer's lambda owns the descriptor through the shared pointer, so the FdOwner goes
        // when the timer has fired or when the context is destroyed.
        QTimer::singleShot(kCloseDelayMs, context, [fd] {});
      },
      Qt::QueuedConnection);
}

}  // namespace olvek
