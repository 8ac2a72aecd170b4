/*
 * Holds the room changes the receiver thread sees until the main thread takes them, all under one
 * lock. Full lists and the talker are stored as they come. Optimised updates go into the UserList
 * instead and mark the lists and the talker to be read from it at take time.
 */
#include "session/RoomMailbox.h"

#include <utility>

namespace olvek {

// Sets the pending mark and returns true only when it was clear, so a burst of puts asks for a
// single take.
bool RoomMailbox::MarkWaiting() { return !std::exchange(m_Pending, true); }

bool RoomMailbox::PutLists(std::vector<std::string> callsigns, std::vector<std::string> comments) {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Waiting.lists = RoomUpdate::Lists{std::move(callsigns), std::move(comments)};
  m_ListsFromUsers = false;
  return MarkWaiting();
}

bool RoomMailbox::PutTalker(std::string callsign) {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Waiting.talker = std::move(callsign);
  m_TalkerFromUsers = false;
  return MarkWaiting();
}

bool RoomMailbox::Apply(const UserListUpdate* update) {
  std::lock_guard<std::mutex> guard(m_Lock);
  m_Users.Apply(update);
  m_ListsFromUsers = true;
  m_TalkerFromUsers = true;
  return MarkWaiting();
}

std::optional<RoomUpdate> RoomMailbox::Take() {
  std::lock_guard<std::mutex> guard(m_Lock);
  if (!std::exchange(m_Pending, false)) return std::nullopt;
  RoomUpdate taken = std::exchange(m_Waiting, {});
  // A later full list or talker clears its flag, so whichever source came last decides each part.
  if (m_ListsFromUsers || m_TalkerFromUsers) {
    UserDisplay display = m_Users.Display();
    if (m_ListsFromUsers) taken.lists = RoomUpdate::Lists{std::move(display.callsigns), std::move(display.comments)};
    if (m_TalkerFromUsers) taken.talker = std::move(display.talker);
  }
  m_ListsFromUsers = m_TalkerFromUsers = false;
  return taken;
}

}  // namespace olvek
