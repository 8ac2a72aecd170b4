// Connection I/O: listening, each client's reader and writer, the queue to
// each client, the periodic work, and the control and observation calls.
#include "vyra-server/VyraServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>

#include "protocol/AdminMessages.h"
#include "protocol/RoomMessages.h"

namespace olvek::server {

VyraServer::VyraServer(ServerOptions options) : m_Options(std::move(options)) {}

// Stop returns at once on a second call, so a server already stopped by hand is destroyed quietly.
VyraServer::~VyraServer() { Stop(); }

// Lines come from every client's threads; one at a time.
void VyraServer::Log(const std::string& line) const {
  std::lock_guard<std::mutex> guard(m_LogLock);
  if (m_Options.log) m_Options.log(line);
}

Status VyraServer::Start() {
  // With no state file, m_Restrictions keeps its default and m_Saver stays null, so restriction
  // changes live only in memory.
  if (!m_Options.stateFile.empty()) {
    const RestrictionFile file(m_Options.stateFile);
    auto loaded = file.Load();
    // Returning before the saver exists means nothing in this run writes to a file that failed to
    // load.
    if (!loaded)
      return Status::Failed("the restrictions file does not read (left as it is): " + loaded.Reason());
    m_Restrictions = Restrictions(std::move(loaded).Value());
    // The snapshot runs on the saver's thread and takes only m_RestrictionsLock, never the relay's
    // m_Lock.
    m_Saver = std::make_unique<StateSaver>(
        file,
        [this] {
          std::lock_guard<std::mutex> guard(m_RestrictionsLock);
          return m_Restrictions.Records();
        },
        [this](const std::string& line) { Log(line); });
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
  // getsockname reads back the bound address, so when port 0 was asked for, m_Port below gets the
  // port the system chose.
  if (::bind(m_Listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_Listener, 16) != 0 ||
      ::getsockname(m_Listener, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    // The error is built before close so that errno still describes the call that failed.
    const Error failure = Error::FromErrno("cannot listen on " + m_Options.listenAddress + ":" + std::to_string(m_Options.port));
    ::close(m_Listener);
    m_Listener = -1;
    return failure;
  }
  m_Port = ntohs(addr.sin_port);
  // The worker threads start only once the socket listens and m_Port is known.
  m_Acceptor = std::thread([this] { AcceptLoop(); });
  m_Pinger = std::thread([this] { PingLoop(); });
  m_EchoWorker = std::thread([this] { EchoLoop(); });
  return {};
}

void VyraServer::Stop() {
  // The exchange lets only the first caller through, from here or from the destructor.
  if (m_Quit.exchange(true)) return;
  // This wakes PingLoop from its 50 ms wait at once.
  m_Changed.notify_all();
  // The acceptor is joined before m_Clients is copied, so no client can be added after the copy.
  if (m_Acceptor.joinable()) m_Acceptor.join();
  if (m_Pinger.joinable()) m_Pinger.join();
  if (m_EchoWorker.joinable()) m_EchoWorker.join();
  std::vector<ClientPtr> clients;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    clients = m_Clients;
  }
  for (auto& c : clients) {
    // The raised stop ends each loop, and the shutdown wakes any reader or writer blocked on the
    // socket.
    c->stop.Raise();
    ::shutdown(c->fd, SHUT_RDWR);
  }
  for (auto& c : clients) {
    if (c->reader.joinable()) c->reader.join();
    if (c->writer.joinable()) c->writer.join();
  }
  // Destroying the saver joins its thread, which first writes any save that is still due.
  m_Saver.reset();  // the last change is written before Stop returns
  if (m_Listener >= 0) ::close(m_Listener);
  m_Listener = -1;
}

void VyraServer::AcceptLoop() {
  while (!m_Quit) {
    // The 100 ms poll timeout makes the loop check m_Quit and reap ended clients about ten times a
    // second, even with no new connections.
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
        auto client = std::make_shared<Client>(m_Options.maxClientQueueBytes);
        client->fd = fd;
        // The first connection gets id 1, which matches Received::client.
        client->id = ++m_NextClientId;
        client->creditAt = Now();
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        client->peer = std::string(text) + ":" + std::to_string(ntohs(peer.sin_port));
        // The address is kept in host byte order.
        client->address = ntohl(peer.sin_addr.s_addr);
        {
          std::lock_guard<std::mutex> guard(m_Lock);
          // The client is listed before its threads start, so Stop and the reaper can always find
          // it.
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
        // A stopped client that is still marked joined is passed over here and picked up on a
        // later pass.
        if ((*it)->stop.IsRaised() && !(*it)->joined) {
          done.push_back(*it);
          it = m_Clients.erase(it);
        } else {
          ++it;
        }
      }
    }
    // The joins run outside the lock for the same reason as in Stop. The descriptor is closed only
    // after both threads are joined, so no thread can use a number the system has reused.
    for (auto& c : done) {
      if (c->reader.joinable()) c->reader.join();
      if (c->writer.joinable()) c->writer.join();
      ::close(c->fd);
    }
  }
}

void VyraServer::PingLoop() {
  uint32_t lastPing = Now();
  // lastId starts at the current time, so the first Send ID goes out one full interval after
  // start.
  uint32_t lastId = lastPing;
  // The unsigned subtraction survives clock wraparound: last 0xFFFFFF00 and now 0x100 give 0x200,
  // which is 512 ms. An interval of zero or less is never due.
  auto due = [](uint32_t now, uint32_t last, int intervalMs) {
    return intervalMs > 0 && now - last >= static_cast<uint32_t>(intervalMs);
  };
  // Apart from the wait, the whole pass runs under m_Lock, as the room, restriction and admin
  // helpers need.
  std::unique_lock<std::mutex> lock(m_Lock);
  while (!m_Quit) {
    // The pass runs every time the thread wakes, whether by timeout, by a notify or spuriously.
    m_Changed.wait_for(lock, std::chrono::milliseconds(50));
    const uint32_t now = Now();
    const bool ping = due(now, lastPing, m_Options.pingIntervalMs);
    const bool id = due(now, lastId, m_Options.idIntervalMs);
    EndQuietTurns(now);
    DropExpiredRestrictions();
    m_Lockout.Forget(now);
    SendAdminNotifies(now);
    if (ping) lastPing = now;
    if (id) lastId = now;
    for (auto& c : m_Clients) {
      if (!c->joined) continue;
      if (ping) {
        Queue(c, Msg(kCmdPing));
        // pingSentAt is set only while no ping is outstanding, so the round trip is measured from
        // the oldest unanswered ping.
        if (!c->pingSentAt) c->pingSentAt = now;
      }
      if (id) Queue(c, Msg(kCmdSendId));
    }
    // The counter rises only after a whole pass, so a test that sees it change knows a full pass
    // has used the clock.
    ++m_Passes;
  }
}

void VyraServer::Queue(const ClientPtr& client, std::string bytes) {
  // Once a client falls behind, everything else for it is discarded until its threads end.
  if (client->fellBehind) return;
  if (client->out.Add(std::move(bytes))) return;
  // A client that does not read is dropped rather than growing the server.
  client->fellBehind = true;
  // Clearing frees the queued bytes at once rather than when the client is reaped.
  client->out.Clear();
  Log("connection from " + client->peer + (client->call.empty() ? "" : " (" + client->call + ")") +
      " falls behind: dropped");
  client->stop.Raise();
  ::shutdown(client->fd, SHUT_RDWR);
}

void VyraServer::Queue(const ClientPtr& client, const Msg& msg) {
  auto bytes = Encode(msg);
  // A message that fails to encode is logged and skipped, and the client stays connected.
  if (!bytes) {
    Log("cannot send " + msg.Describe() + " to " + Who(*client) + ": " + bytes.Reason());
    return;
  }
  Queue(client, std::move(bytes).Value());
}

void VyraServer::WriteLoop(ClientPtr client) {
  while (!client->stop.IsRaised()) {
    // The 50 ms wait lets the loop check the stop flag regularly. closeAfterFlush ends the loop
    // only when the queue is empty, so a parting text goes out before the connection closes.
    if (!client->out.WaitNotEmpty(std::chrono::milliseconds(50))) {
      if (client->closeAfterFlush) break;
      continue;
    }
    while (auto bytes = client->out.Take()) {
      if (!SendAll(client->fd, bytes->data(), bytes->size(), &client->stop).Ok()) {
        // A failed send raises stop, so the reader ends too.
        client->stop.Raise();
        break;
      }
      // The count is of messages, not bytes.
      ++client->transmitted;
    }
  }
  // Shutting the socket here also wakes the reader, which then runs the normal exit below.
  client->stop.Raise();
  ::shutdown(client->fd, SHUT_RDWR);
}

// Runs under the lock.
void VyraServer::Record(const Client& client, const Msg& msg) {
  if (!m_Options.recordReceived) return;
  Received r;
  r.client = client.id;
  r.callsign = client.call;
  r.command = msg.Command();
  // Only a version message fills in version. A join fills in its own callsign, because client.call
  // may still be empty before the join.
  if (auto* v = dynamic_cast<const VersionMessage*>(&msg)) r.version = v->version;
  if (auto* j = dynamic_cast<const JoinMessage*>(&msg)) {
    r.callsign = j->callsign;
    r.room = j->room;
    r.password = j->serverPassword;
  }
  m_Received.push_back(r);
}

void VyraServer::ReadLoop(ClientPtr client) {
  SocketSource source(client->fd, &client->stop);
  while (!client->stop.IsRaised()) {
    auto read = ReadMessage(source);
    if (!read) break;  // the client left or sent what cannot be read: either ends its connection
    const std::unique_ptr<Msg> msg = std::move(read).Value();
    ++client->received;
    // The lock is taken only after a whole message has been read, so a slow client never holds up
    // the relay while it sends.
    std::unique_lock<std::mutex> lock(m_Lock);
    Record(*client, *msg);
    switch (msg->Command()) {
      case kCmdGetRestrict:
      case kCmdAddRestriction:
      case kCmdRemoveRestriction:
        // The restriction commands run without the relay's lock and take it only briefly
        // themselves.
        lock.unlock();
        AdminCommand(client, *msg);
        lock.lock();
        break;
      default:
        Handle(client, *msg);
    }
    // The notify wakes WaitUntil callers and PingLoop after every message.
    m_Changed.notify_all();
    if (msg->Command() == kCmdBye) break;
  }
  // Leave and the other room helpers need m_Lock. Log takes m_LogLock inside it, so the order is
  // always m_Lock first, then m_LogLock.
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
      // The server answers every version message with its own configured version.
      client->version = static_cast<VersionMessage&>(msg).version;
      VersionMessage mine;
      mine.version = m_Options.version;
      Queue(client, mine);
      break;
    }
    case kCmdJoin:
    case kCmdJoinWithPassword: {
      auto& join = static_cast<JoinMessage&>(msg);
      // The restriction check comes before the password check, so a restricted station is refused
      // even when it gives the right password.
      if (Refused(*client, join.callsign)) {
        Log("refused " + join.callsign + " from " + client->peer + ": restricted");
        Disconnect(client, "You are not allowed on this server");
        break;
      }
      // With no server password set, any join passes this check.
      if (!m_Options.password.empty() && join.serverPassword != m_Options.password) {
        TextMessage text;
        text.text = "Wrong server password";
        Queue(client, text);
        // The connection ends once the text has been sent.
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
      // Only the room's current talker can end a turn; an EndTx from anyone else is ignored.
      if (client->joined && m_Talkers[client->room] == client->call) EndTurn(client->room, true);
      break;
    case kCmdPing:
      // A reply with no ping outstanding is ignored. A ping sent at 1000 and answered at 1042
      // gives 42.
      if (client->pingSentAt) {
        // 0 would read as "not known".
        client->pingMs = std::max<int32_t>(1, static_cast<int32_t>(Now() - *client->pingSentAt));
        client->pingSentAt.reset();
      }
      break;
    case kCmdAdminRequest:
      AdminRequest(client, static_cast<AdminRequestMessage&>(msg).text);
      break;
    default:
      break;  // Bye handled by the reader, the rest ignored
  }
}

// Text first, so that a gateway shows why and does not reconnect; the
// station leaves its room at once, the connection once the text is out.
void VyraServer::Disconnect(const ClientPtr& client, const std::string& text) {
  TextMessage msg;
  msg.text = text;
  Queue(client, msg);
  // The station leaves its room now; the writer closes the connection once the queue is empty.
  client->closeAfterFlush = true;
  Leave(client);
}

int64_t VyraServer::WallNow() const {
  // A test can set wallClock to move restriction expiry without waiting.
  return m_Options.wallClock ? m_Options.wallClock() : static_cast<int64_t>(std::time(nullptr));
}

std::string VyraServer::Who(const Client& client) {
  return client.call.empty() ? client.peer : client.call + " (" + client.peer + ")";
}

void VyraServer::SendText(const std::string& callsign, const std::string& text) {
  std::lock_guard<std::mutex> guard(m_Lock);
  // An unknown callsign is ignored without a word.
  if (auto c = Find(callsign)) {
    TextMessage msg;
    msg.text = text;
    Queue(c, msg);
  }
}

void VyraServer::SendBare(const std::string& callsign, uint8_t command) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (auto c = Find(callsign)) Queue(c, Msg(command));
}

void VyraServer::Drop(const std::string& callsign) {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (auto c = Find(callsign)) {
    // The reader sees the shutdown and goes through its usual exit, including Leave.
    c->stop.Raise();
    ::shutdown(c->fd, SHUT_RDWR);
  }
}

std::vector<RestrictedUserInfo> VyraServer::RestrictionRecords() const {
  std::lock_guard<std::mutex> guard(m_RestrictionsLock);
  // This takes only the restrictions lock, so it never waits for the relay.
  return m_Restrictions.Records();
}

std::vector<Received> VyraServer::ReceivedMessages() const {
  std::lock_guard<std::mutex> guard(m_Lock);
  // The list is returned as a copy, taken under the lock.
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
  // An empty string means either that nobody holds the room or that the room is unknown.
  return it == m_Talkers.end() ? std::string() : it->second;
}

bool VyraServer::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(m_Lock);
  // done is checked with m_Lock held, so it may read relay state but must not take m_Lock itself.
  // The result is done's value when the wait ends.
  return m_Changed.wait_for(lock, timeout, done);
}

}  // namespace olvek::server
