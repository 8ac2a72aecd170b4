#include "protocol/ChangeLists.h"

#include <algorithm>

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

bool ReadUserChange(ByteSource& in, UserListChange& change, int& error) {
  if (!ReceiveU32(in, change.kind, error)) return false;
  switch (change.kind) {
    case kUserAddOrUpdate: {
      uint8_t talking = 0;
      if (!ReceiveString(in, change.entry.callsign, error) ||
          !ReceiveString(in, change.entry.comment, error) ||
          !ReceiveU8(in, talking, error))
        return false;
      change.entry.talking = talking != 0 ? 1 : 0;
      return true;
    }
    case kUserRemove:
    case kUserStartsTalking:
    case kUserStopsTalking:
      return ReceiveString(in, change.entry.callsign, error);
    case kUserClearAll:
      return true;
    default:
      return false;  // refused kind: the whole message is invalid
  }
}

bool ReadRoomChange(ByteSource& in, RoomListChange& change, int& error) {
  if (!ReceiveU32(in, change.kind, error)) return false;
  switch (change.kind) {
    case kListAddOrUpdate: {
      int32_t count = 0;
      if (!ReceiveString(in, change.name, error) || !ReceiveI32(in, count, error))
        return false;
      if (count == 0) return true;
      change.stations.emplace();
      return ReadUserChanges(in, count, *change.stations, error);
    }
    case kListRemove:
      return ReceiveString(in, change.name, error);
    case kListClearAll:
      return true;
    default:
      return false;
  }
}

bool ReadServerChange(ByteSource& in, ServerListChange& change, int& error) {
  if (!ReceiveU32(in, change.kind, error)) return false;
  switch (change.kind) {
    case kListAddOrUpdate: {
      int32_t count = 0;
      if (!ReceiveString(in, change.name, error) ||
          !ReceiveI32(in, change.serverNumber, error) || !ReceiveI32(in, count, error))
        return false;
      change.rooms.emplace();
      return ReadRoomChanges(in, count, *change.rooms, error);
    }
    case kListRemove:
      return ReceiveString(in, change.name, error);
    case kListClearAll:
      return true;
    default:
      return false;
  }
}

// Appends one change per entry of the count as it arrives.
template <typename Change, typename ReadOne>
bool ReadChanges(ByteSource& in, int32_t count, std::vector<Change>& out, int& error,
                 ReadOne readOne) {
  // A few entries are reserved at most: a count read off the wire is not
  // trusted with memory.
  out.reserve(static_cast<size_t>(std::clamp<int32_t>(count, 0, 16)));
  for (int32_t i = 0; i < count; ++i) {
    if (!in.CountEntry(error)) return false;
    Change change;
    if (!readOne(in, change, error)) return false;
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

bool ReadUserChanges(ByteSource& in, int32_t count, UserListUpdate& update, int& error) {
  return ReadChanges(in, count, update.changes, error, ReadUserChange);
}

bool ReadRoomChanges(ByteSource& in, int32_t count, RoomListUpdate& update, int& error) {
  return ReadChanges(in, count, update.changes, error, ReadRoomChange);
}

bool ReadServerChanges(ByteSource& in, int32_t count, ServerListUpdate& update,
                       int& error) {
  return ReadChanges(in, count, update.changes, error, ReadServerChange);
}

bool WriteUserChanges(ByteSink& out, const UserListUpdate& update) {
  for (const auto& c : update.changes) {
    if (!SendU32(out, c.kind)) return false;
    switch (c.kind) {
      case kUserAddOrUpdate:
        if (!SendString(out, c.entry.callsign) || !SendString(out, c.entry.comment) ||
            !SendU8(out, c.entry.talking ? 1 : 0))
          return false;
        break;
      case kUserRemove:
      case kUserStartsTalking:
      case kUserStopsTalking:
        if (!SendString(out, c.entry.callsign)) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

bool WriteRoomChanges(ByteSink& out, const RoomListUpdate& update) {
  for (const auto& c : update.changes) {
    if (!SendU32(out, c.kind)) return false;
    if (c.kind == kListAddOrUpdate) {
      const auto count = c.stations ? static_cast<int32_t>(c.stations->changes.size()) : 0;
      if (!SendString(out, c.name) || !SendI32(out, count)) return false;
      if (c.stations && !WriteUserChanges(out, *c.stations)) return false;
    } else if (c.kind == kListRemove) {
      if (!SendString(out, c.name)) return false;
    }
  }
  return true;
}

bool WriteServerChanges(ByteSink& out, const ServerListUpdate& update) {
  for (const auto& c : update.changes) {
    if (!SendU32(out, c.kind)) return false;
    if (c.kind == kListAddOrUpdate) {
      const auto count = c.rooms ? static_cast<int32_t>(c.rooms->changes.size()) : 0;
      if (!SendString(out, c.name) || !SendI32(out, c.serverNumber) ||
          !SendI32(out, count))
        return false;
      if (c.rooms && !WriteRoomChanges(out, *c.rooms)) return false;
    } else if (c.kind == kListRemove) {
      if (!SendString(out, c.name)) return false;
    }
  }
  return true;
}

}  // namespace olvek
