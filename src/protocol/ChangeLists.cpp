#include "protocol/ChangeLists.h"

namespace olvek {
namespace {

size_t NamedSize(uint32_t kind, const std::string& name, size_t below) {
  if (kind == kListAddOrUpdate) return name.size() + 2 + below;
  if (kind == kListRemove) return name.size() + 2;
  return 1;
}

template <typename List>
size_t SumOfSizes(const List& changes) {
  size_t size = 0;
  for (const auto& c : changes) size += c.Size();
  return size;
}

bool ReadUserChange(int sock, const StopFlag& stop, UserListChange& change, int& error) {
  if (!ReceiveU32(sock, stop, change.kind, error)) return false;
  switch (change.kind) {
    case kUserAddOrUpdate: {
      uint8_t talking = 0;
      if (!ReceiveString(sock, stop, change.entry.callsign, error) ||
          !ReceiveString(sock, stop, change.entry.comment, error) ||
          !ReceiveU8(sock, stop, talking, error))
        return false;
      change.entry.talking = talking != 0 ? 1 : 0;
      return true;
    }
    case kUserRemove:
    case kUserStartsTalking:
    case kUserStopsTalking:
      return ReceiveString(sock, stop, change.entry.callsign, error);
    case kUserClearAll:
      return true;
    default:
      return false;  // refused kind: the whole message is invalid
  }
}

bool ReadRoomChange(int sock, const StopFlag& stop, RoomListChange& change, int& error) {
  if (!ReceiveU32(sock, stop, change.kind, error)) return false;
  switch (change.kind) {
    case kListAddOrUpdate: {
      int32_t count = 0;
      if (!ReceiveString(sock, stop, change.name, error) || !ReceiveI32(sock, stop, count, error))
        return false;
      if (count == 0) return true;
      change.stations.emplace();
      return ReadUserChanges(sock, stop, count, *change.stations, error);
    }
    case kListRemove:
      return ReceiveString(sock, stop, change.name, error);
    case kListClearAll:
      return true;
    default:
      return false;
  }
}

bool ReadServerChange(int sock, const StopFlag& stop, ServerListChange& change, int& error) {
  if (!ReceiveU32(sock, stop, change.kind, error)) return false;
  switch (change.kind) {
    case kListAddOrUpdate: {
      int32_t count = 0;
      if (!ReceiveString(sock, stop, change.name, error) ||
          !ReceiveI32(sock, stop, change.serverNumber, error) || !ReceiveI32(sock, stop, count, error))
        return false;
      change.rooms.emplace();
      return ReadRoomChanges(sock, stop, count, *change.rooms, error);
    }
    case kListRemove:
      return ReceiveString(sock, stop, change.name, error);
    case kListClearAll:
      return true;
    default:
      return false;
  }
}

// Appends one change per entry of the count as it arrives: nothing is
// reserved from a count read off the wire.
template <typename Change, typename ReadOne>
bool ReadChanges(int sock, const StopFlag& stop, int32_t count, std::vector<Change>& out, int& error,
                 ReadOne readOne) {
  for (int32_t i = 0; i < count; ++i) {
    Change change;
    if (!readOne(sock, stop, change, error)) return false;
    out.push_back(std::move(change));
  }
  return true;
}

}  // namespace

size_t RoomListChange::Size() const {
  return NamedSize(kind, name, stations ? stations->Size() : 0);
}
size_t RoomListUpdate::Size() const { return SumOfSizes(changes); }
size_t ServerListChange::Size() const { return NamedSize(kind, name, rooms ? rooms->Size() : 0); }
size_t ServerListUpdate::Size() const { return SumOfSizes(changes); }

bool ReadUserChanges(int sock, const StopFlag& stop, int32_t count, UserListUpdate& update, int& error) {
  return ReadChanges(sock, stop, count, update.changes, error, ReadUserChange);
}

bool ReadRoomChanges(int sock, const StopFlag& stop, int32_t count, RoomListUpdate& update, int& error) {
  return ReadChanges(sock, stop, count, update.changes, error, ReadRoomChange);
}

bool ReadServerChanges(int sock, const StopFlag& stop, int32_t count, ServerListUpdate& update,
                       int& error) {
  return ReadChanges(sock, stop, count, update.changes, error, ReadServerChange);
}

bool WriteUserChanges(int sock, const StopFlag& stop, const UserListUpdate& update) {
  for (const auto& c : update.changes) {
    if (!SendU32(sock, stop, c.kind)) return false;
    switch (c.kind) {
      case kUserAddOrUpdate:
        if (!SendString(sock, stop, c.entry.callsign) || !SendString(sock, stop, c.entry.comment) ||
            !SendU8(sock, stop, c.entry.talking ? 1 : 0))
          return false;
        break;
      case kUserRemove:
      case kUserStartsTalking:
      case kUserStopsTalking:
        if (!SendString(sock, stop, c.entry.callsign)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool WriteRoomChanges(int sock, const StopFlag& stop, const RoomListUpdate& update) {
  for (const auto& c : update.changes) {
    if (!SendU32(sock, stop, c.kind)) return false;
    if (c.kind == kListAddOrUpdate) {
      const auto count = c.stations ? static_cast<int32_t>(c.stations->changes.size()) : 0;
      if (!SendString(sock, stop, c.name) || !SendI32(sock, stop, count)) return false;
      if (c.stations && !WriteUserChanges(sock, stop, *c.stations)) return false;
    } else if (c.kind == kListRemove) {
      if (!SendString(sock, stop, c.name)) return false;
    }
  }
  return true;
}

bool WriteServerChanges(int sock, const StopFlag& stop, const ServerListUpdate& update) {
  for (const auto& c : update.changes) {
    if (!SendU32(sock, stop, c.kind)) return false;
    if (c.kind == kListAddOrUpdate) {
      const auto count = c.rooms ? static_cast<int32_t>(c.rooms->changes.size()) : 0;
      if (!SendString(sock, stop, c.name) || !SendI32(sock, stop, c.serverNumber) ||
          !SendI32(sock, stop, count))
        return false;
      if (c.rooms && !WriteRoomChanges(sock, stop, *c.rooms)) return false;
    } else if (c.kind == kListRemove) {
      if (!SendString(sock, stop, c.name)) return false;
    }
  }
  return true;
}

}  // namespace olvek
