#include "vyra-server/VyraServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <set>

#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"
#include "core/Trace.h"

namespace olvek::server {

namespace {
constexpr const char* kEchoStation = "ECHO";
constexpr size_t kMaxTurnPackets = 500;  // a minute of audio to echo at most
// A turn holds through pauses: it ends on End TX, on this many silences in
// a row (what old clients send instead), or after a quiet spell.
constexpr int kTurnEndingSilences = 15;
constexpr uint32_t kTurnQuietLimitMs = 2000;
// Turns waiting to be echoed, at most; older ones are dropped.
constexpr size_t kMaxEchoJobs = 8;
// A talker may run this many packets ahead of real time; what comes faster
// is not relayed.
constexpr double kTalkerBurstPackets = 10;
constexpr uint32_t kPacketMs = 120;
constexpr uint32_t kEchoDelayMs = 1000;
// The clock may be a test's, which jumps: a timed wait looks at it again
// this often.
constexpr int32_t kClockLookMs = 20;

// Takes as long whatever the guess, so that its time tells nothing of how
// much of the password it got right.
bool SameSecret(const std::string& guess, const std::string& secret) {
  const size_t longer = std::max(guess.size(), secret.size());
  unsigned char difference = guess.size() == secret.size() ? 0 : 1;
  for (size_t i = 0; i < longer; ++i) {
    const unsigned char a = i < guess.size() ? static_cast<unsigned char>(guess[i]) : 0;
    const unsigned char b = i < secret.size() ? static_cast<unsigned char>(secret[i]) : 0;
    difference |= static_cast<unsigned char>(a ^ b);
  }
  return difference == 0;
}
}  // namespace

struct VyraServer::Client {
  int id = 0;
  int fd = -1;
  std::string peer;
  uint32_t address = 0;  // IPv4, most significant octet first
  StopFlag stop;
  MsgQueue<Msg> out;
  std::atomic<bool> closeAfterFlush{false};
  std::thread reader;
  std::thread writer;
  // Guarded by the server's lock.
  std::string call;
  std::string room;
  std::string comment;
  int version = 0;
  bool joined = false;
  bool fellBehind = false;
  bool admin = false;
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

VyraServer::VyraServer(ServerOptions options) : m_Options(std::move(options)) {}

VyraServer::~VyraServer() { Stop(); }

void VyraServer::Log(const std::string& line) const {
  if (m_Options.log) m_Options.log(line);
}

Status VyraServer::Start() {
  if (!m_Options.stateFile.empty()) {
    m_StateFile.emplace(m_Options.stateFile);
    auto loaded = m_StateFile->Load();
    if (!loaded)
      return Status::Failed("the restrictions file does not read (left as it is): " + loaded.Reason());
    m_Restrictions = Restrictions(std::move(loaded).Value());
  }
  m_Listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const int one = 1;
  ::setsockopt(m_Listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(m_Options.port));
  if (::inet_pton(AF_INET, m_Options.listenAddress.c_str(), &addr.sin_addr) != 1) {
    return Status::Failed("not an IPv4 address: " + m_Options.listenAddress);
  }
  socklen_t len = sizeof addr;
  if (::bind(m_Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_Listener, 16) != 0 ||
      ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    const Error failure = Error::FromErrno("cannot listen on " + m_Options.listenAddress + ":" + std::to_string(m_Options.port));
    ::close(m_Listener);
    m_Listener = -1;
    return failure;
  }
  m_Port = ntohs(addr.sin_port);
  m_Acceptor = std::thread([this] { AcceptLoop(); });
  m_Pinger = std::thread([this] { PingLoop(); });
  m_EchoWorker = std::thread([this] { EchoLoop(); });
  return {};
}

void VyraServer::Stop() {
  if (m_Quit.exchange(true)) return;
  m_Changed.notify_all();
  if (m_Acceptor.joinable()) m_Acceptor.join();
  if (m_Pinger.joinable()) m_Pinger.join();
  if (m_EchoWorker.joinable()) m_EchoWorker.join();
  std::vector<ClientPtr> clients;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    clients = m_Clients;
  }
  for (auto& c : clients) {
    c->stop.Raise();
    ::shutdown(c->fd, SHUT_RDWR);
  }
  for (auto& c : clients) {
    if (c->reader.joinable()) c->reader.join();
    if (c->writer.joinable()) c->writer.join();
  }
  if (m_Listener >= 0) ::close(m_Listener);
  m_Listener = -1;
}

void VyraServer::AcceptLoop() {
  while (!m_Quit) {
    pollfd pfd{m_Listener, POLLIN, 0};
    if (::poll(&pfd, 1, 100) == 1) {
      sockaddr_in peer{};
      socklen_t len = sizeof peer;
      const int fd = ::accept4(m_Listener, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd >= 0) {
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (m_Options.socketBufferBytes > 0)
          ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &m_Options.socketBufferBytes, sizeof m_Options.socketBufferBytes);
        auto client = std::make_shared<Client>();
        client->fd = fd;
        client->id = ++m_NextClientId;
        client->creditAt = Now();
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        client->peer = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
        client->address = ntohl(peer.sin_addr.s_addr);
        {
          std::lock_guard<std::mutex> guard(m_Lock);
          m_Clients.push_back(client);
        }
        Log("connection from " + client->peer);
        client->writer = std::thread([this, client] { WriteLoop(client); });
        client->reader = std::thread([this, client] { ReadLoop(client); });
      }
    }
    // Reap clients whose threads have ended.
    std::vector<ClientPtr> done;
    {
      std::lock_guard<std::mutex> guard(m_Lock);
      for (auto it = m_Clients.begin(); it != m_Clients.end();) {
        if ((*it)->stop.IsRaised() && !(*it)->joined) {
          done.push_back(*it);
          it = m_Clients.erase(it);
        } else {
          ++it;
        }
      }
    }
    for (auto& c : done) {
      if (c->reader.joinable()) c->reader.join();
      if (c->writer.joinable()) c->writer.join();
      ::close(c->fd);
    }
  }
}

void VyraServer::PingLoop() {
  uint32_t lastPing = Now();
  uint32_t lastId = lastPing;
  auto due = [](uint32_t now, uint32_t last, int intervalMs) {
    return intervalMs > 0 && now - last >= static_cast<uint32_t>(intervalMs);
  };
  std::unique_lock<std::mutex> lock(m_Lock);
  while (!m_Quit) {
    m_Changed.wait_for(lock, std::chrono::milliseconds(50));
    const uint32_t now = Now();
    const bool ping = due(now, lastPing, m_Options.pingIntervalMs);
    const bool id = due(now, lastId, m_Options.idIntervalMs);
    EndQuietTurns(now);
    if (m_Restrictions.DropExpired(WallNow())) SaveRestrictions();
    SendAdminNotifies(now);
    if (ping) lastPing = now;
    if (id) lastId = now;
    for (auto& c : m_Clients) {
      if (!c->joined) continue;
      if (ping) {
        Queue(c, std::make_unique<Msg>(kCmdPing));
        if (!c->pingSentAt) c->pingSentAt = now;
      }
      if (id) Queue(c, std::make_unique<Msg>(kCmdSendId));
    }
  }
}

// Runs under the lock.
void VyraServer::Queue(const ClientPtr& client, std::unique_ptr<Msg> msg) {
  if (client->fellBehind) return;
  // A client that does not read is dropped rather than growing the server.
  if (client->out.Count() >= m_Options.maxClientQueue) {
    client->fellBehind = true;
    client->out.DeleteAll();
    Log("connection from " + client->peer + (client->call.empty() ? "" : " (" + client->call + ")") +
        " falls behind: dropped");
    client->stop.Raise();
    ::shutdown(client->fd, SHUT_RDWR);
    return;
  }
  client->out.Add(std::move(msg));
}

void VyraServer::WriteLoop(ClientPtr client) {
  while (!client->stop.IsRaised()) {
    if (!client->out.WaitNotEmpty(std::chrono::milliseconds(50))) {
      if (client->closeAfterFlush) break;
      continue;
    }
    while (auto msg = client->out.Take()) {
      if (!SendMessage(client->fd, *msg, &client->stop).Ok()) {
        client->stop.Raise();
        break;
      }
      ++client->transmitted;
    }
  }
  client->stop.Raise();
  ::shutdown(client->fd, SHUT_RDWR);
}

void VyraServer::ReadLoop(ClientPtr client) {
  SocketSource source(client->fd, &client->stop);
  while (!client->stop.IsRaised()) {
    auto read = ReadMessage(source);
    if (!read) break;  // the client left or sent what cannot be read: either ends its connection
    const std::unique_ptr<Msg> msg = std::move(read).Value();
    ++client->received;
    std::lock_guard<std::mutex> guard(m_Lock);
    Received r;
    r.client = client->id;
    r.callsign = client->call;
    r.command = msg->Command();
    if (auto* v = dynamic_cast<VersionMessage*>(msg.get())) r.version = v->version;
    if (auto* j = dynamic_cast<JoinMessage*>(msg.get())) {
      r.callsign = j->callsign;
      r.room = j->room;
      r.password = j->serverPassword;
    }
    if (m_Options.recordReceived) m_Received.push_back(r);
    Handle(client, *msg);
    m_Changed.notify_all();
    if (msg->Command() == kCmdBye) break;
  }
  std::lock_guard<std::mutex> guard(m_Lock);
  client->stop.Raise();
  ::shutdown(client->fd, SHUT_RDWR);
  Log("connection from " + client->peer + (client->call.empty() ? "" : " (" + client->call + ")") + " closed");
  Leave(client);
  m_Changed.notify_all();
}

// Runs under the lock.
void VyraServer::Handle(const ClientPtr& client, Msg& msg) {
  switch (msg.Command()) {
    case kCmdVersion: {
      client->version = static_cast<VersionMessage&>(msg).version;
      auto mine = std::make_unique<VersionMessage>();
      mine->version = m_Options.version;
      Queue(client, std::move(mine));
      break;
    }
    case kCmdJoin:
    case kCmdJoinWithPassword: {
      auto& join = static_cast<JoinMessage&>(msg);
      if (m_Restrictions.Refuses(join.callsign, client->address, WallNow())) {
        Log("refused " + join.callsign + " from " + client->peer + ": restricted");
        Disconnect(client, "You are not allowed on this server");
        break;
      }
      if (!m_Options.password.empty() && join.serverPassword != m_Options.password) {
        auto text = std::make_unique<TextMessage>();
        text->text = "Wrong server password";
        Queue(client, std::move(text));
        client->closeAfterFlush = true;
        Log("refused " + join.callsign + ": wrong server password");
        break;
      }
      Join(client, join.callsign, join.room, join.comment);
      break;
    }
    case kCmdSound:
    case kCmdSilence:
      Sound(client, static_cast<SoundMessage&>(msg));
      break;
    case kCmdEndTx:
      if (client->joined && m_Talkers[client->room] == client->call) EndTurn(client->room, true);
      break;
    case kCmdPing:
      if (client->pingSentAt) {
        // 0 would read as "not known".
        client->pingMs = std::max<int32_t>(1, static_cast<int32_t>(Now() - *client->pingSentAt));
        client->pingSentAt.reset();
      }
      break;
    case kCmdAdminRequest:
      AdminRequest(client, static_cast<AdminRequestMessage&>(msg).text);
      break;
    case kCmdGetRestrict:
    case kCmdAddRestriction:
    case kCmdRemoveRestriction:
      AdminCommand(client, msg);
      break;
    default:
      break;  // Bye handled by the reader, the rest ignored
  }
}

std::vector<VyraServer::ClientPtr> VyraServer::Members(const std::string& room) const {
  std::vector<ClientPtr> out;
  for (const auto& c : m_Clients)
    if (c->joined && c->room == room) out.push_back(c);
  return out;
}

VyraServer::ClientPtr VyraServer::Find(const std::string& callsign) const {
  for (const auto& c : m_Clients)
    if (c->joined && c->call == callsign) return c;
  return nullptr;
}

// Tells the room about a change: optimised clients get the one change
// (`only` gets the whole list instead), old clients the full list.
void VyraServer::SendRoomList(const std::string& room, const ClientPtr& only, uint32_t kind,
                              const std::string& call) {
  const auto members = Members(room);
  for (const auto& c : members) {
    if (c->version < m_Options.optimisedListVersion) {
      auto full = std::make_unique<RoomListMessage>();
      for (const auto& m : members) {
        full->callsigns.push_back(m->call);
        full->comments.push_back(m->comment);
      }
      Queue(c, std::move(full));
      continue;
    }
    auto msg = std::make_unique<OptUserListMessage>();
    msg->update.emplace();
    if (c == only) {
      msg->update->changes.push_back({kUserClearAll, {}});
      for (const auto& m : members) {
        const bool talking = m_Talkers[room] == m->call;
        msg->update->changes.push_back({kUserAddOrUpdate, {static_cast<uint8_t>(talking), m->comment, m->call}});
      }
    } else {
      UserEntry entry;
      entry.callsign = call;
      if (kind == kUserAddOrUpdate) {
        const auto who = Find(call);
        entry.comment = who ? who->comment : std::string();
      }
      msg->update->changes.push_back({kind, entry});
    }
    Queue(c, std::move(msg));
  }
}

void VyraServer::SendActiveRooms() {
  std::set<std::string> rooms;
  for (const auto& c : m_Clients)
    if (c->joined) rooms.insert(c->room);
  for (const auto& c : m_Clients) {
    if (!c->joined) continue;
    auto msg = std::make_unique<ActiveRoomsMessage>();
    msg->rooms.assign(rooms.begin(), rooms.end());
    Queue(c, std::move(msg));
  }
}

void VyraServer::Join(const ClientPtr& client, const std::string& call, const std::string& room,
                      const std::string& comment) {
  if (client->joined) Leave(client);
  client->call = call;
  client->room = room;
  client->comment = comment;
  client->joined = true;
  m_StationsChanged = true;
  Log(call + " joins " + room);
  SendRoomList(room, client, kUserAddOrUpdate, call);
  auto talking = std::make_unique<TalkingMessage>();
  talking->callsign = m_Talkers[room];
  Queue(client, std::move(talking));
  SendActiveRooms();
}

void VyraServer::Leave(const ClientPtr& client) {
  if (!client->joined) return;
  const std::string room = client->room;
  if (m_Talkers[room] == client->call) EndTurn(room, true);
  client->joined = false;
  m_StationsChanged = true;
  SendRoomList(room, nullptr, kUserRemove, client->call);
  SendActiveRooms();
}

void VyraServer::Sound(const ClientPtr& client, const SoundMessage& msg) {
  if (!client->joined) return;
  const std::string& room = client->room;
  std::string& talker = m_Talkers[room];
  if (msg.Command() == kCmdSilence) {
    if (talker != client->call) return;
    m_LastFromTalker[room] = Now();
    for (const auto& c : Members(room))
      if (c != client) Queue(c, std::make_unique<SoundMessage>());
    if (++m_SilentRuns[room] >= kTurnEndingSilences) EndTurn(room, true);
    return;
  }
  const uint32_t now = Now();
  // A muted station neither takes the room nor is heard in it.
  if (m_Restrictions.Mutes(client->call, client->address, WallNow())) return;
  if (talker.empty()) {
    talker = client->call;
    m_StationsChanged = true;
    m_LastFromTalker[room] = now;
    m_Turns[room].clear();
    Log(client->call + " talks in " + room);
    for (const auto& c : Members(room)) {
      auto t = std::make_unique<TalkingMessage>();
      t->callsign = talker;
      Queue(c, std::move(t));
    }
    SendRoomList(room, nullptr, kUserStartsTalking, talker);
  }
  if (talker != client->call) return;  // one talker at a time
  client->credit =
      std::min(kTalkerBurstPackets, client->credit + static_cast<double>(now - client->creditAt) / kPacketMs);
  client->creditAt = now;
  if (client->credit < 1) return;  // faster than real time: not relayed
  client->credit -= 1;
  m_SilentRuns[room] = 0;
  m_LastFromTalker[room] = now;
  if (m_Options.echo && m_Turns[room].size() < kMaxTurnPackets) m_Turns[room].push_back(msg.payload);
  for (const auto& c : Members(room))
    if (c != client) Queue(c, std::make_unique<SoundMessage>(msg.payload, false));
}

// Runs under the lock.
void VyraServer::EndQuietTurns(uint32_t now) {
  std::vector<std::string> quiet;
  for (const auto& [room, talker] : m_Talkers)
    if (!talker.empty() && talker != kEchoStation && now - m_LastFromTalker[room] > kTurnQuietLimitMs)
      quiet.push_back(room);
  for (const auto& room : quiet) EndTurn(room, true);
}

void VyraServer::EndTurn(const std::string& room, bool byClient) {
  const std::string previous = m_Talkers[room];
  m_Talkers[room].clear();
  m_SilentRuns[room] = 0;
  m_StationsChanged = true;
  for (const auto& c : Members(room)) {
    auto t = std::make_unique<TalkingMessage>();
    Queue(c, std::move(t));
    if (m_Options.courtesy && c->call != previous) Queue(c, std::make_unique<Msg>(kCmdCourtesy));
  }
  if (previous != kEchoStation) SendRoomList(room, nullptr, kUserStopsTalking, previous);
  if (m_Options.echo && byClient && !m_Turns[room].empty() && !m_Quit) {
    auto turn = std::move(m_Turns[room]);
    m_Turns[room].clear();
    if (m_EchoJobs.size() >= kMaxEchoJobs) m_EchoJobs.pop_front();
    m_EchoJobs.push_back({room, std::move(turn)});
    m_Changed.notify_all();
  }
}

// One worker replays the turns one after the other.
void VyraServer::EchoLoop() {
  std::unique_lock<std::mutex> lock(m_Lock);
  while (!m_Quit) {
    m_Changed.wait(lock, [&] { return m_Quit.load() || !m_EchoJobs.empty(); });
    if (m_Quit) return;
    EchoJob job = std::move(m_EchoJobs.front());
    m_EchoJobs.pop_front();
    Echo(lock, job.room, job.turn);
  }
}

// Runs under the lock, which it gives up while it waits.
void VyraServer::Echo(std::unique_lock<std::mutex>& lock, const std::string& room,
                      const std::vector<SoundPayload>& turn) {
  if (SleepUntil(lock, Now() + kEchoDelayMs)) return;
  if (!m_Talkers[room].empty()) return;  // somebody else took the room
  m_Talkers[room] = kEchoStation;
  for (const auto& c : Members(room)) {
    auto t = std::make_unique<TalkingMessage>();
    t->callsign = kEchoStation;
    Queue(c, std::move(t));
  }
  uint32_t next = Now();
  for (const auto& payload : turn) {
    for (const auto& c : Members(room)) Queue(c, std::make_unique<SoundMessage>(payload, false));
    next += kPacketMs;
    if (SleepUntil(lock, next)) return;
  }
  if (m_Talkers[room] == kEchoStation) EndTurn(room, false);
}

bool VyraServer::SleepUntil(std::unique_lock<std::mutex>& lock, uint32_t dueMs) {
  while (!m_Quit) {
    const auto left = static_cast<int32_t>(dueMs - Now());
    if (left <= 0) return false;
    m_Changed.wait_for(lock, std::chrono::milliseconds(std::min(left, kClockLookMs)));
  }
  return true;
}

int64_t VyraServer::WallNow() const {
  return m_Options.wallClock ? m_Options.wallClock() : static_cast<int64_t>(std::time(nullptr));
}

std::string VyraServer::Who(const Client& client) {
  return client.call.empty() ? client.peer : client.call + " (" + client.peer + ")";
}

// Text first, so that a gateway shows why and does not reconnect; the
// station leaves its room at once, the connection once the text is out.
void VyraServer::Disconnect(const ClientPtr& client, const std::string& text) {
  auto msg = std::make_unique<TextMessage>();
  msg->text = text;
  Queue(client, std::move(msg));
  client->closeAfterFlush = true;
  Leave(client);
}

void VyraServer::AdminRequest(const ClientPtr& client, const std::string& password) {
  if (m_Options.adminPassword.empty() || !SameSecret(password, m_Options.adminPassword)) {
    Log("wrong administrator password from " + Who(*client));
    return;
  }
  client->admin = true;
  Log(Who(*client) + " is administrator");
  SendAdminNotify(client);
}

void VyraServer::AdminCommand(const ClientPtr& client, Msg& msg) {
  if (!client->admin) {
    Log("ignored " + msg.Describe() + " from " + Who(*client) + ": not an administrator");
    return;
  }
  switch (msg.Command()) {
    case kCmdGetRestrict: {
      if (m_Restrictions.DropExpired(WallNow())) SaveRestrictions();
      auto list = std::make_unique<ListRestrictionsMessage>();
      list->restrictions = m_Restrictions.Records();
      // The stations on the server without a record follow, not restricted
      // and named by their room, so that an administrator can pick them.
      for (const auto& station : m_Clients) {
        if (!station->joined) continue;
        const auto& records = m_Restrictions.Records();
        const bool listed = std::any_of(records.begin(), records.end(),
                                        [&](const RestrictedUserInfo& record) {
                                          return Restrictions::Matches(record, station->call, station->address);
                                        });
        if (listed) continue;
        RestrictedUserInfo open;
        open.id = static_cast<uint32_t>(station->id);
        open.ip1 = static_cast<int32_t>(station->address >> 24);
        open.ip2 = static_cast<int32_t>((station->address >> 16) & 0xff);
        open.ip3 = static_cast<int32_t>((station->address >> 8) & 0xff);
        open.ip4 = static_cast<int32_t>(station->address & 0xff);
        open.callsign = station->call;
        open.restrictedBy = station->room;
        list->restrictions.push_back(std::move(open));
      }
      Queue(client, std::move(list));
      break;
    }
    case kCmdAddRestriction:
      AddRestriction(client, static_cast<AddRestrictionMessage&>(msg).record);
      break;
    case kCmdRemoveRestriction: {
      const std::string& call = static_cast<RemoveRestrictionMessage&>(msg).record.callsign;
      if (m_Restrictions.Remove(call)) {
        Log(Who(*client) + " lifts the restriction of " + call);
        SaveRestrictions();
      }
      break;
    }
    default:
      break;
  }
}

void VyraServer::AddRestriction(const ClientPtr& client, const RestrictedUserInfo& record) {
  RestrictedUserInfo added = record;
  if (added.restrictedBy.empty()) added.restrictedBy = client->call;
  m_Restrictions.Add(added);
  Log(Who(*client) + " restricts " + added.callsign + " (" + added.AddressText() + "): " + added.KindText());
  SaveRestrictions();
  if (!Restrictions::InForce(added, WallNow())) return;
  const auto clients = m_Clients;
  for (const auto& c : clients) {
    if (!Restrictions::Matches(added, c->call, c->address)) continue;
    if (added.restriction == kKicked || added.restriction == kBanned) {
      Log(Who(*c) + " is disconnected: " + added.KindText());
      Disconnect(c, "You have been removed from this server");
    } else if (added.restriction == kMuted && c->joined && m_Talkers[c->room] == c->call) {
      EndTurn(c->room, true);
    }
  }
}

// A failed write is logged; the list in memory still holds.
void VyraServer::SaveRestrictions() {
  if (!m_StateFile) return;
  if (const Status saved = m_StateFile->Save(m_Restrictions.Records()); !saved)
    Log("cannot keep the restrictions: " + saved.Reason());
}

void VyraServer::SendAdminNotify(const ClientPtr& admin) {
  auto notify = std::make_unique<AdminNotifyMessage>();
  for (const auto& c : m_Clients) {
    if (!c->joined) continue;
    AdminUserStuff stuff;
    stuff.callsign = c->call;
    stuff.room = c->room;
    stuff.transmitting = m_Talkers[c->room] == c->call;
    stuff.version = c->version;
    stuff.queueIn = 0;  // each message is handled as it arrives
    stuff.queueOut = static_cast<int32_t>(c->out.Count());
    stuff.ping = c->pingMs;
    stuff.received = c->received;
    stuff.transmitted = c->transmitted;
    notify->users.push_back(std::move(stuff));
  }
  Queue(admin, std::move(notify));
  admin->notifyDue = false;
  admin->lastNotifyAt = Now();
}

// Each administrator hears of changes at most once an interval, however
// busy the server.
void VyraServer::SendAdminNotifies(uint32_t now) {
  for (const auto& c : m_Clients) {
    if (!c->admin) continue;
    if (m_StationsChanged) c->notifyDue = true;
    if (c->notifyDue && (!c->lastNotifyAt || now - *c->lastNotifyAt >= m_Options.adminNotifyIntervalMs))
      SendAdminNotify(c);
  }
  m_StationsChanged = false;
}

void VyraServer::SendText(const std::string& callsign, const std::string& text) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (auto c = Find(callsign)) {
    auto msg = std::make_unique<TextMessage>();
    msg->text = text;
    Queue(c, std::move(msg));
  }
}

void VyraServer::SendBare(const std::string& callsign, uint8_t command) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (auto c = Find(callsign)) Queue(c, std::make_unique<Msg>(command));
}

void VyraServer::Drop(const std::string& callsign) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (auto c = Find(callsign)) {
    c->stop.Raise();
    ::shutdown(c->fd, SHUT_RDWR);
  }
}

std::vector<RestrictedUserInfo> VyraServer::RestrictionRecords() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Restrictions.Records();
}

std::vector<Received> VyraServer::ReceivedMessages() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  return m_Received;
}

std::vector<std::string> VyraServer::Stations(const std::string& room) const {
  std::lock_guard<std::mutex> guard(m_Lock);
  std::vector<std::string> out;
  for (const auto& c : Members(room)) out.push_back(c->call);
  return out;
}

std::string VyraServer::Talker(const std::string& room) const {
  std::lock_guard<std::mutex> guard(m_Lock);
  auto it = m_Talkers.find(room);
  return it == m_Talkers.end() ? std::string() : it->second;
}

bool VyraServer::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  return m_Changed.wait_for(lock, timeout, done);
}

}  // namespace olvek::server
