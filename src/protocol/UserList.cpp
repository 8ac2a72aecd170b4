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

void UserList::Apply(const UserListUpdate* update) {
  if (update == nullptr) return;
  for (const auto& change : update->changes) {
    const auto found = m_Index.find(change.entry.callsign);
    switch (change.kind) {
      case kUserAddOrUpdate:
        if (found == m_Index.end())
          m_Index.emplace(change.entry.callsign, m_Entries.insert(m_Entries.end(), change.entry));
        else
          *found->second = change.entry;
        break;
      case kUserRemove:
        if (found != m_Index.end()) {
          m_Entries.erase(found->second);
          m_Index.erase(found);
        }
        break;
      case kUserStartsTalking:
      case kUserStopsTalking:
        if (found != m_Index.end()) found->second->talking = change.kind == kUserStartsTalking ? 1 : 0;
        break;
      case kUserClearAll:
        m_Entries.clear();
        m_Index.clear();
        break;
      default:
        break;
    }
  }
}

void UserList::Clear() {
  m_Entries.clear();
  m_Index.clear();
}

std::optional<UserEntry> UserList::Find(const std::string& callsign) const {
  const auto found = m_Index.find(callsign);
  if (found == m_Index.end()) return std::nullopt;
  return *found->second;
}

size_t UserList::Count() const {
  return m_Entries.size();
}

std::vector<UserEntry> UserList::Entries() const {
  return {m_Entries.begin(), m_Entries.end()};
}

UserDisplay UserList::Display() const {
  UserDisplay display;
  display.callsigns.reserve(m_Entries.size());
  display.comments.reserve(m_Entries.size());
  for (const auto& e : m_Entries) {
    display.callsigns.push_back(e.callsign);
    display.comments.push_back(e.comment);
    if (e.talking) display.talker = e.callsign;
  }
  return display;
}

}  // namespace olvek
