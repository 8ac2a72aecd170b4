// Administration: the administrator's log-on with its guard against
// guessing, the statistics of the stations, and the restrictions with their
// list and changes. The restrictions have a lock of their own; copying and
// writing the list and saving it run with the relay's lock free.
#include <algorithm>
#include <set>

#include "protocol/AdminMessages.h"
#include "vyra-server/VyraServer.h"

namespace olvek::server {

namespace {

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

std::string AddressText(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xff) + "." +
         std::to_string((address >> 8) & 0xff) + "." + std::to_string(address & 0xff);
}

// Who a record names, for the log.
std::string Named(const RestrictedUserInfo& record) {
  if (record.callsign.empty()) return "every station from " + record.AddressText();
  return record.callsign + " (" + record.AddressText() + ")";
}

}  // namespace

// Runs under the lock.
void VyraServer::AdminRequest(const ClientPtr& client, const std::string& password) {
  const uint32_t now = Now();
  // Nothing is compared during a lock-out, and nothing logged: the right
  // password is refused too.
  if (m_Lockout.LockedOut(client->address, now)) return;
  if (m_Options.adminPassword.empty() || !SameSecret(password, m_Options.adminPassword)) {
    if (m_Lockout.Wrong(client->address, now)) {
      Log("administrator requests from " + AddressText(client->address) + " are ignored for a minute: " +
          std::to_string(AdminLockout::kWrongAllowed) + " wrong passwords within a minute");
    } else {
      Log("wrong administrator password from " + Who(*client));
    }
    return;
  }
  m_Lockout.Right(client->address);
  client->admin = true;
  Log(Who(*client) + " is administrator");
  SendAdminNotify(client);
}

void VyraServer::AdminCommand(const ClientPtr& client, Msg& msg) {
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (!client->admin) {
      Log("ignored " + msg.Describe() + " from " + Who(*client) + ": not an administrator");
      return;
    }
  }
  switch (msg.Command()) {
    case kCmdGetRestrict:
      SendRestrictionList(client);
      break;
    case kCmdAddRestriction:
      AddRestriction(client, static_cast<AddRestrictionMessage&>(msg).record);
      break;
    case kCmdRemoveRestriction:
      RemoveRestriction(client, static_cast<RemoveRestrictionMessage&>(msg).record);
      break;
    default:
      break;
  }
}

void VyraServer::SendRestrictionList(const ClientPtr& admin) {
  DropExpiredRestrictions();
  ListRestrictionsMessage list;
  {
    std::lock_guard<std::mutex> guard(m_RestrictionsLock);
    list.restrictions = m_Restrictions.Records();
  }
  // The stations on the server that no record names by callsign follow, not
  // restricted and named by their room, so that an administrator can pick
  // them (also when a record names their address).
  std::set<std::string> named;
  for (const auto& record : list.restrictions)
    if (!record.callsign.empty()) named.insert(Restrictions::Capitals(record.callsign));
  std::vector<RestrictedUserInfo> open;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    for (const auto& station : m_Clients) {
      if (!station->joined || named.contains(Restrictions::Capitals(station->call))) continue;
      RestrictedUserInfo entry;
      entry.id = static_cast<uint32_t>(station->id);
      entry.ip1 = static_cast<int32_t>(station->address >> 24);
      entry.ip2 = static_cast<int32_t>((station->address >> 16) & 0xff);
      entry.ip3 = static_cast<int32_t>((station->address >> 8) & 0xff);
      entry.ip4 = static_cast<int32_t>(station->address & 0xff);
      entry.callsign = station->call;
      entry.restrictedBy = station->room;
      open.push_back(std::move(entry));
    }
  }
  list.restrictions.insert(list.restrictions.end(), std::make_move_iterator(open.begin()),
                           std::make_move_iterator(open.end()));
  auto bytes = Encode(list);
  std::lock_guard<std::mutex> guard(m_Lock);
  if (!bytes) {
    Log("cannot send the restrictions to " + Who(*admin) + ": " + bytes.Reason());
    return;
  }
  Queue(admin, std::move(bytes).Value());
}

void VyraServer::AddRestriction(const ClientPtr& admin, const RestrictedUserInfo& record) {
  RestrictedUserInfo added = record;
  const Restrictions::Key key = Restrictions::KeyOf(added);
  std::string who;
  {
    std::lock_guard<std::mutex> guard(m_Lock);
    if (added.restrictedBy.empty()) added.restrictedBy = admin->call;
    // Noted before the record exists, so that the administrator's own
    // session is not restricted by it for a moment either.
    admin->issued.insert(key);
    who = Who(*admin);
  }
  {
    std::lock_guard<std::mutex> guard(m_RestrictionsLock);
    m_Restrictions.Add(added);
  }
  if (m_Saver) m_Saver->SaveSoon();
  Log(who + " restricts " + Named(added) + ": " + added.KindText());
  if (!Restrictions::InForce(added, WallNow())) return;
  std::lock_guard<std::mutex> guard(m_Lock);
  const auto clients = m_Clients;
  for (const auto& c : clients) {
    if (!Restrictions::Matches(added, c->call, c->address)) continue;
    if (c->admin && c->issued.contains(key)) continue;
    if (added.restriction == kKicked || added.restriction == kBanned) {
      Log(Who(*c) + " is disconnected: " + added.KindText());
      Disconnect(c, "You have been removed from this server");
    } else if (added.restriction == kMuted && c->joined && m_Talkers[c->room] == c->call) {
      EndTurn(c->room, true);
    }
  }
}

void VyraServer::RemoveRestriction(const ClientPtr& admin, const RestrictedUserInfo& record) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> guard(m_RestrictionsLock);
    removed = m_Restrictions.Remove(record);
  }
  std::lock_guard<std::mutex> guard(m_Lock);
  admin->issued.erase(Restrictions::KeyOf(record));
  if (!removed) return;
  Log(Who(*admin) + " lifts the restriction of " + (record.callsign.empty() ? Named(record) : record.callsign));
  if (m_Saver) m_Saver->SaveSoon();
}

// Both run under the lock. An administrator's session is exempt from what
// it set itself.
bool VyraServer::Refused(const Client& client, const std::string& call) const {
  const std::set<Restrictions::Key> none;
  const auto now = WallNow();
  std::lock_guard<std::mutex> guard(m_RestrictionsLock);
  return m_Restrictions.Refuses(call, client.address, now, client.admin ? client.issued : none);
}

bool VyraServer::Muted(const Client& client) const {
  const std::set<Restrictions::Key> none;
  const auto now = WallNow();
  std::lock_guard<std::mutex> guard(m_RestrictionsLock);
  return m_Restrictions.Mutes(client.call, client.address, now, client.admin ? client.issued : none);
}

void VyraServer::DropExpiredRestrictions() {
  bool dropped = false;
  {
    const auto now = WallNow();
    std::lock_guard<std::mutex> guard(m_RestrictionsLock);
    dropped = m_Restrictions.DropExpired(now);
  }
  if (dropped && m_Saver) m_Saver->SaveSoon();
}

// Runs under the lock.
void VyraServer::SendAdminNotify(const ClientPtr& admin) {
  AdminNotifyMessage notify;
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
    notify.users.push_back(std::move(stuff));
  }
  Queue(admin, notify);
  admin->notifyDue = false;
  admin->lastNotifyAt = Now();
}

// Runs under the lock. Each administrator hears of changes at most once an
// interval, however busy the server.
void VyraServer::SendAdminNotifies(uint32_t now) {
  for (const auto& c : m_Clients) {
    if (!c->admin) continue;
    if (m_StationsChanged) c->notifyDue = true;
    if (c->notifyDue && (!c->lastNotifyAt || now - *c->lastNotifyAt >= m_Options.adminNotifyIntervalMs))
      SendAdminNotify(c);
  }
  m_StationsChanged = false;
}

}  // namespace olvek::server
