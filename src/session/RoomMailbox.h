// The room as the receiver reads it, waiting for the main thread. Station
// lists and the talker are set independently, so the newest of each gives
// the state the messages left, in whatever order they came. The receiver
// applies each station-list update to the room's UserList in place; the
// lists the main thread is shown are copied out of it only when the main
// thread takes them, once however many updates came meanwhile: a big room
// whose stations key up one after another costs the receiver one change
// each, not a copy of the room each.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "protocol/UserList.h"

namespace olvek {

struct RoomUpdate {
  struct Lists {
    std::vector<std::string> callsigns;
    std::vector<std::string> comments;
  };
  std::optional<Lists> lists;
  std::optional<std::string> talker;
};

class RoomMailbox {
 public:
  // Each returns true when nothing waited before, so that the caller
  // arranges one take for it.
  // A full station list (the room's own list is left as it is).
  bool PutLists(std::vector<std::string> callsigns, std::vector<std::string> comments);
  bool PutTalker(std::string callsign);
  // An optimised station-list update: the lists and the talker follow the
  // room's own list from now on.
  bool Apply(const UserListUpdate* update);

  // What waits, none when nothing does.
  std::optional<RoomUpdate> Take();

 private:
  bool MarkWaiting();

  std::mutex m_Lock;
  UserList m_Users;
  RoomUpdate m_Waiting;
  bool m_Pending = false;
  bool m_ListsFromUsers = false;
  bool m_TalkerFromUsers = false;
};

}  // namespace olvek
