// The room and server change lists that the web-server messages carry; the
// lowest level is the station change list of the optimised user list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Transport.h"
#include "protocol/UserList.h"

namespace olvek {

enum ListChangeKind : uint32_t { kListAddOrUpdate = 0, kListRemove = 1, kListClearAll = 2 };

struct RoomListChange {
  uint32_t kind = kListAddOrUpdate;
  std::string name;
  std::optional<UserListUpdate> stations;
  size_t Size() const;
};

struct RoomListUpdate {
  std::vector<RoomListChange> changes;
  size_t Size() const;
};

struct ServerListChange {
  uint32_t kind = kListAddOrUpdate;
  std::string name;
  int32_t serverNumber = 0;
  std::optional<RoomListUpdate> rooms;
  size_t Size() const;
};

struct ServerListUpdate {
  std::vector<ServerListChange> changes;
  size_t Size() const;
};

// Wire forms of the three levels. A refused kind fails without touching the
// error code; a failed transfer leaves the transport's code.
bool ReadUserChanges(ByteSource& in, int32_t count, UserListUpdate& update, int& error);
bool WriteUserChanges(ByteSink& out, const UserListUpdate& update);
bool ReadRoomChanges(ByteSource& in, int32_t count, RoomListUpdate& update, int& error);
bool WriteRoomChanges(ByteSink& out, const RoomListUpdate& update);
bool ReadServerChanges(ByteSource& in, int32_t count, ServerListUpdate& update,
                       int& error);
bool WriteServerChanges(ByteSink& out, const ServerListUpdate& update);

}  // namespace olvek
