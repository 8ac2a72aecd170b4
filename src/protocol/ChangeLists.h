// The room and server change lists that the web-server messages carry (the
// lowest level, the station changes of the optimised user list, is in
// UserList.h), and the body of the three messages that carry one such list.
// Each change describes its wire form once, in Fields (see Fields.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Fields.h"
#include "protocol/Transport.h"
#include "protocol/UserList.h"

namespace olvek {

enum ListChangeKind : uint32_t { kListAddOrUpdate = 0, kListRemove = 1, kListClearAll = 2 };

struct RoomListChange {
  uint32_t kind = kListAddOrUpdate;
  std::string name;
  std::optional<UserListUpdate> stations;  // with kind 0 only; none when the count is 0
  size_t Size() const;
  void Clear() { *this = {}; }

  template <typename Io, typename Self>
  [[nodiscard]] static bool Fields(Io& io, Self& c) {
    if (!io.U32(c.kind)) return false;
    switch (c.kind) {
      case kListAddOrUpdate: return io.Text(c.name) && io.Changes(c.stations, ZeroCount::NoList);
      case kListRemove: return io.Text(c.name);
      case kListClearAll: return true;
      default: return io.Refuse("room", c.kind);
    }
  }
};

struct RoomListUpdate {
  std::vector<RoomListChange> changes;
  size_t Size() const;
};

struct ServerListChange {
  uint32_t kind = kListAddOrUpdate;
  std::string name;
  int32_t serverNumber = 0;
  std::optional<RoomListUpdate> rooms;  // with kind 0 always read, even with a count of 0
  size_t Size() const;
  void Clear() { *this = {}; }

  template <typename Io, typename Self>
  [[nodiscard]] static bool Fields(Io& io, Self& c) {
    if (!io.U32(c.kind)) return false;
    switch (c.kind) {
      case kListAddOrUpdate:
        return io.Text(c.name) && io.I32(c.serverNumber) && io.Changes(c.rooms, ZeroCount::EmptyList);
      case kListRemove: return io.Text(c.name);
      case kListClearAll: return true;
      default: return io.Refuse("server", c.kind);
    }
  }
};

struct ServerListUpdate {
  std::vector<ServerListChange> changes;
  size_t Size() const;
};

// The whole body of a message that carries one optional change list: an
// i32 count (0 for no list), then the changes. Without a list nothing at
// all is sent, not even the command byte. A failed read leaves no list.
template <typename List>
struct OptionalListBody {
  static Status Read(ByteSource& in, std::optional<List>& list) {
    FieldReader io(in);
    return io.Outcome(io.Changes(list, ZeroCount::NoList));
  }
  static Status Write(ByteSink& out, uint8_t command, const std::optional<List>& list) {
    if (!list) return {};
    SendU8(out, command);
    FieldWriter io(out);
    return io.Outcome(io.Changes(list, ZeroCount::NoList));
  }
};

}  // namespace olvek
