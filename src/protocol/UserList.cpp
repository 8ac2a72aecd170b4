#include "protocol/UserList.h"

#include <algorithm>

namespace olvek {

size_t UserListUpdate::Size() const {
  size_t size = 0;
  for (const auto& change : changes) {
    switch (change.kind) {
      case kUserAddOrUpdate:
        size += change.entry.callsign.size() + change.entry.comment.size() + 4;
        break;
      case kUserRemove:
      case kUserStartsTalking:
      case kUserStopsTalking:
        size += change.entry.callsign.size() + 2;
        break;
      default:
        size += 1;
    }
  }
  return size;
}

std::vector<UserEntry>::iterator UserList::Lookup(const std::string& callsign) {
  return std::find_if(m_Entries.begin(), m_Entries.end(),
                      [&](const UserEntry& e) { return e.callsign == callsign; });
}

void UserList::Apply(const UserListUpdate* update) {
  if (update == nullptr) return;
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  for (const auto& change : update->changes) {
    switch (change.kind) {
      case kUserAddOrUpdate: {
        auto it = Lookup(change.entry.callsign);
        if (it == m_Entries.end())
          m_Entries.push_back(change.entry);
        else
          *it = change.entry;
        break;
      }
      case kUserRemove: {
        auto it = Lookup(change.entry.callsign);
        if (it != m_Entries.end()) m_Entries.erase(it);
        break;
      }
      case kUserStartsTalking:
      case kUserStopsTalking: {
        auto it = Lookup(change.entry.callsign);
        if (it != m_Entries.end()) it->talking = change.kind == kUserStartsTalking ? 1 : 0;
        break;
      }
      case kUserClearAll:
        m_Entries.clear();
        break;
      default:
        break;
    }
  }
}

void UserList::Clear() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  m_Entries.clear();
}

std::optional<UserEntry> UserList::Find(const std::string& callsign) const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  for (const auto& e : m_Entries)
    if (e.callsign == callsign) return e;
  return std::nullopt;
}

size_t UserList::Count() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_Entries.size();
}

std::vector<UserEntry> UserList::Entries() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  return m_Entries;
}

UserDisplay UserList::Display() const {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  UserDisplay display;
  for (const auto& e : m_Entries) {
    display.callsigns.push_back(e.callsign);
    display.comments.push_back(e.comment);
    if (e.talking) display.talker = e.callsign;
  }
  return display;
}

}  // namespace olvek
