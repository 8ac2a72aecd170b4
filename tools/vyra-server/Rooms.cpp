// Rooms and the talker rule: joining and leaving, the room lists, who
// holds each room and for how long, and the relay of the talker's sound.
// Everything here runs under the server's lock.
#include <algorithm>
#include <set>

#include "protocol/RoomMessages.h"
#include "vyra-server/VyraServer.h"

namespace olvek::server {

namespace {
constexpr size_t kMaxTurnPackets = 500;  // a minute of audio to echo at most
// A turn holds through pauses: it ends on End TX, on this many silences in
// a row (what old clients send instead), or after a quiet spell.
constexpr int kTurnEndingSilences = 15;
constexpr uint32_t kTurnQuietLimitMs = 2000;
// Turns waiting to be echoed, at most; older ones are dropped.
constexpr size_t kMaxEchoJobs = 8;
}  // namespace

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
      RoomListMessage full;
      for (const auto& m : members) {
        full.callsigns.push_back(m->call);
        full.comments.push_back(m->comment);
      }
      Queue(c, full);
      continue;
    }
    OptUserListMessage msg;
    msg.update.emplace();
    if (c == only) {
      msg.update->changes.push_back({kUserClearAll, {}});
      for (const auto& m : members) {
        const bool talking = m_Talkers[room] == m->call;
        msg.update->changes.push_back({kUserAddOrUpdate, {static_cast<uint8_t>(talking), m->comment, m->call}});
      }
    } else {
      UserEntry entry;
      entry.callsign = call;
      if (kind == kUserAddOrUpdate) {
        const auto who = Find(call);
        entry.comment = who ? who->comment : std::string();
      }
      msg.update->changes.push_back({kind, entry});
    }
    Queue(c, msg);
  }
}

void VyraServer::SendActiveRooms() {
  std::set<std::string> rooms;
  for (const auto& c : m_Clients)
    if (c->joined) rooms.insert(c->room);
  ActiveRoomsMessage msg;
  msg.rooms.assign(rooms.begin(), rooms.end());
  auto bytes = Encode(msg);
  if (!bytes) {
    Log("cannot send the active rooms: " + bytes.Reason());
    return;
  }
  for (const auto& c : m_Clients)
    if (c->joined) Queue(c, bytes.Value());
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
  TalkingMessage talking;
  talking.callsign = m_Talkers[room];
  Queue(client, talking);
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
    const auto silence = Encode(SoundMessage());
    for (const auto& c : Members(room))
      if (c != client && silence) Queue(c, silence.Value());
    if (++m_SilentRuns[room] >= kTurnEndingSilences) EndTurn(room, true);
    return;
  }
  const uint32_t now = Now();
  // A muted station neither takes the room nor is heard in it.
  if (Muted(*client)) return;
  if (talker.empty()) {
    talker = client->call;
    m_StationsChanged = true;
    m_LastFromTalker[room] = now;
    m_Turns[room].clear();
    Log(client->call + " talks in " + room);
    TalkingMessage starts;
    starts.callsign = talker;
    for (const auto& c : Members(room)) Queue(c, starts);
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
  // Written once for the whole room.
  const auto relayed = Encode(SoundMessage(msg.payload, false));
  if (!relayed) return;
  for (const auto& c : Members(room))
    if (c != client) Queue(c, relayed.Value());
}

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
    Queue(c, TalkingMessage());
    if (m_Options.courtesy && c->call != previous) Queue(c, Msg(kCmdCourtesy));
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

}  // namespace olvek::server
