// The stations of the current room, and the change lists that describe them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

  // Back to a new change, keeping the room its texts have for the next read.
  void Clear() {
    kind = kUserAddOrUpdate;
    entry.talking = 0;
    entry.comment.clear();
    entry.callsign.clear();
  }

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

// The room's stations in the order they were added. Each change costs the
// same in a room of a hundred thousand as in a room of ten: the stations
// lie in one array, found through an index by callsign, and a removed
// station leaves a gap that is closed only once gaps outnumber stations.
class UserList {
 public:
  // A server may send change after change: what it can make the gateway
  // hold is bounded, in stations and in the bytes of their texts. An add or
  // update past either bound is dropped.
  static constexpr size_t kMaxStations = 250000;
  static constexpr size_t kMaxTextBytes = 64u << 20;

  // A missing update does nothing.
  void Apply(const UserListUpdate* update);
  void Clear();
  std::optional<UserEntry> Find(const std::string& callsign) const;
  size_t Count() const { return m_Listed; }
  size_t TextBytes() const { return m_TextBytes; }
  std::vector<UserEntry> Entries() const;
  // The talker is the last station in list order whose talking flag is set.
  UserDisplay Display() const;

 private:
  struct Station {
    UserEntry entry;
    size_t hash = 0;
    bool listed = false;  // false: a gap left by a removal
  };
  // An index cell holds a station's position plus one; 0 is a free cell.
  static constexpr uint32_t kFreeCell = 0;

  static size_t HashOf(std::string_view callsign);
  // The cell that holds `callsign`, or the free cell where it would go.
  size_t CellOf(std::string_view callsign, size_t hash) const;
  void Add(const UserEntry& entry, size_t hash);
  void Remove(size_t cell);
  // Closes the gaps and indexes the stations again, in a table of `cells`.
  void Rebuild(size_t cells);
  size_t Mask() const { return m_Index.size() - 1; }

  std::vector<Station> m_Stations;
  // Open addressing with linear probing, a power of two in size and at
  // most half full.
  std::vector<uint32_t> m_Index;
  size_t m_Listed = 0;
  size_t m_TextBytes = 0;  // callsigns and comments of the listed stations
};

}  // namespace olvek
