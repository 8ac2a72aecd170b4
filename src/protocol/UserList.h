// The stations of the current room, and the change lists that describe them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <unordered_map>
#include <optional>
#include <string>
#include <vector>

namespace olvek {

struct UserEntry {
  uint8_t talking = 0;
  std::string comment;
  std::string callsign;
};

enum UserChangeKind : uint32_t {
  kUserAddOrUpdate = 0,
  kUserRemove = 1,
  kUserStartsTalking = 2,
  kUserStopsTalking = 3,
  kUserClearAll = 4,
};

struct UserListChange {
  uint32_t kind = kUserAddOrUpdate;
  UserEntry entry;

  // The wire form (see Fields.h): nothing follows a kind of 4 or above.
  template <typename Io, typename Self>
  [[nodiscard]] static bool Fields(Io& io, Self& c) {
    if (!io.U32(c.kind)) return false;
    switch (c.kind) {
      case kUserAddOrUpdate:
        return io.Text(c.entry.callsign) && io.Text(c.entry.comment) && io.Flag(c.entry.talking);
      case kUserRemove:
      case kUserStartsTalking:
      case kUserStopsTalking: return io.Text(c.entry.callsign);
      case kUserClearAll: return true;
      default: return io.Refuse("station", c.kind);
    }
  }
};

struct UserListUpdate {
  std::vector<UserListChange> changes;
  // The byte count the optimised user-list message describes itself with.
  size_t Size() const;
};

// What the operator is shown of the room: callsigns and comments position
// by position, and the station that talks (empty when none does).
struct UserDisplay {
  std::vector<std::string> callsigns;
  std::vector<std::string> comments;
  std::string talker;
};

// The room as the receiving thread builds it; it alone owns the list.
class UserList {
 public:
  // A missing update does nothing.
  void Apply(const UserListUpdate* update);
  void Clear();
  std::optional<UserEntry> Find(const std::string& callsign) const;
  size_t Count() const;
  std::vector<UserEntry> Entries() const;
  // The talker is the last station in list order whose talking flag is set.
  UserDisplay Display() const;

 private:
  // In list order, with an index by callsign so that a change costs the
  // same in a room of a hundred thousand as in a room of ten.
  std::list<UserEntry> m_Entries;
  std::unordered_map<std::string, std::list<UserEntry>::iterator> m_Index;
};

}  // namespace olvek
