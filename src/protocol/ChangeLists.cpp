/*
 * Gives a size figure for room and server change lists. An add-or-update counts its name plus 2
 * plus the size of its nested list, a remove counts its name plus 2, and a list adds up its
 * changes.
 */
#include "protocol/ChangeLists.h"

namespace olvek {
namespace {

// Example: kind 0 with name "ab" and a nested size of 5 gives 2+2+5 = 9, and kind 1 gives 4. A
// clear-all, or any other kind, gives 1.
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

}  // namespace

size_t RoomListChange::Size() const {
  return NamedSize(kind, name, stations ? stations->Size() : 0);
}
size_t RoomListUpdate::Size() const { return SumOfSizes(changes); }
size_t ServerListChange::Size() const { return NamedSize(kind, name, rooms ? rooms->Size() : 0); }
size_t ServerListUpdate::Size() const { return SumOfSizes(changes); }

}  // namespace olvek
