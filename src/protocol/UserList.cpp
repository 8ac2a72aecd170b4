/*
 * Keeps a room's stations up to date from the change lists a server sends. Stations sit in
 * `m_Stations` in the order they were added. `m_Index` maps callsigns to stations by open
 * addressing, each cell holding a position plus one. Apply finds a change's cell once through
 * CellOf and then updates the station in place, calls Add, or calls Remove. Remove leaves a gap
 * rather than shifting the array, because the index refers to positions. Rebuild is the only step
 * that drops gaps, and it always reindexes every station.
 */
#include "protocol/UserList.h"

#include <algorithm>
#include <bit>
#include <functional>

namespace olvek {
namespace {

// The size an empty index jumps to on the first Add, and the floor for any rebuilt or shrunk
// index.
constexpr size_t kSmallestIndex = 16;

// What a station counts against kMaxTextBytes.
size_t TextBytesOf(const UserEntry& entry) { return entry.callsign.size() + entry.comment.size(); }

}  // namespace

// The cost of each change depends on its kind: an add or update counts both texts plus 4, a change
// naming only a callsign counts it plus 2, and any other kind counts 1. For example, adding
// callsign "AB" with comment "hi" counts 2 + 2 + 4 = 8.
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

size_t UserList::HashOf(std::string_view callsign) { return std::hash<std::string_view>{}(callsign); }

size_t UserList::CellOf(std::string_view callsign, size_t hash) const {
  // Needs a non-empty index, or Mask wraps. The probe ends because Add and Remove keep the index
  // at most half full, so a free cell is always reached. The stored hash is compared before the
  // callsign, so most collisions cost no string compare.
  for (size_t cell = hash & Mask();; cell = (cell + 1) & Mask()) {
    const uint32_t held = m_Index[cell];
    if (held == kFreeCell) return cell;
    const Station& station = m_Stations[held - 1];
    if (station.hash == hash && station.entry.callsign == callsign) return cell;
  }
}

void UserList::Apply(const UserListUpdate* update) {
  if (update == nullptr) return;
  for (const auto& change : update->changes) {
    if (change.kind == kUserClearAll) {
      Clear();
      continue;
    }
    if (change.kind > kUserClearAll) continue;
    const size_t hash = HashOf(change.entry.callsign);
    // With no index yet there is nothing to find; cell 0 is only a placeholder that no branch uses
    // when `found` is null.
    const size_t cell = m_Index.empty() ? 0 : CellOf(change.entry.callsign, hash);
    Station* found = m_Index.empty() || m_Index[cell] == kFreeCell ? nullptr : &m_Stations[m_Index[cell] - 1];
    switch (change.kind) {
      case kUserAddOrUpdate: {
        const size_t before = found ? TextBytesOf(found->entry) : 0;
        // `before` is part of m_TextBytes, so the subtraction cannot wrap. With the total at
        // kMaxTextBytes - 20, replacing a 10-byte entry with a 30-byte one gives kMaxTextBytes +
        // 10, so the change is dropped and the old entry stays.
        if (m_TextBytes - before + TextBytesOf(change.entry) > kMaxTextBytes) break;
        if (found) {
          found->entry = change.entry;
          m_TextBytes = m_TextBytes - before + TextBytesOf(change.entry);
        } else if (m_Listed < kMaxStations) {
          Add(change.entry, hash);
          m_TextBytes += TextBytesOf(change.entry);
        }
        break;
      }
      case kUserRemove:
        if (found) Remove(cell);
        break;
      case kUserStartsTalking:
      case kUserStopsTalking:
        if (found) found->entry.talking = change.kind == kUserStartsTalking ? 1 : 0;
        break;
    }
  }
}

void UserList::Add(const UserEntry& entry, size_t hash) {
  // Grows before a fill above half. For example, 8 stations in 16 cells gives (8 + 1) * 2 = 18 >
  // 16, so the index is rebuilt at 32. The rebuild also moves positions, so the new station's cell
  // is only looked up afterwards.
  if ((m_Listed + 1) * 2 > m_Index.size()) Rebuild(std::max(kSmallestIndex, m_Index.size() * 2));
  m_Stations.push_back({entry, hash, true});
  ++m_Listed;
  // The new station's position plus one, which is its size after push_back.
  m_Index[CellOf(entry.callsign, hash)] = static_cast<uint32_t>(m_Stations.size());
}

void UserList::Remove(size_t cell) {
  // The station stays in place as a gap, so that the positions the other cells hold stay valid.
  // Its entry is emptied so the texts are not kept.
  Station& station = m_Stations[m_Index[cell] - 1];
  m_TextBytes -= TextBytesOf(station.entry);
  station.listed = false;
  station.entry = {};
  --m_Listed;
  // Backward-shift deletion: every station after the freed cell that could
  // sit in it moves up, so that no lookup stops early at the hole.
  size_t hole = cell;
  for (size_t next = (hole + 1) & Mask(); m_Index[next] != kFreeCell; next = (next + 1) & Mask()) {
    const size_t home = m_Stations[m_Index[next] - 1].hash & Mask();
    // Moves `next` into the hole only when the hole lies cyclically between next's home and next.
    // With hole 3 and next 5, a home of 2 gives 3 >= 2 and the entry moves. A home of 4 gives 1 <
    // 2 and it stays, since cell 3 would lie before its home.
    if (((next - home) & Mask()) >= ((next - hole) & Mask())) {
      m_Index[hole] = m_Index[next];
      hole = next;
    }
  }
  m_Index[hole] = kFreeCell;
  // For example, 10 listed in 27 positions gives 17 gaps > 16. The index is then rebuilt at
  // bit_ceil(40) = 64, or at its current size if that is smaller, so this step never grows it.
  const size_t gaps = m_Stations.size() - m_Listed;
  // A room that shrank gets a smaller index too, a quarter full.
  if (gaps > std::max(m_Listed, kSmallestIndex))
    Rebuild(std::min(m_Index.size(), std::max(kSmallestIndex, std::bit_ceil(m_Listed * 4))));
}

void UserList::Rebuild(size_t cells) {
  // erase_if keeps list order but shifts positions, which is why every cell is assigned again.
  // `cells` must be a power of two, as Mask requires.
  std::erase_if(m_Stations, [](const Station& s) { return !s.listed; });
  m_Index.assign(cells, kFreeCell);
  for (size_t i = 0; i < m_Stations.size(); ++i)
    m_Index[CellOf(m_Stations[i].entry.callsign, m_Stations[i].hash)] = static_cast<uint32_t>(i + 1);
}

void UserList::Clear() {
  m_Stations.clear();
  m_Index.clear();
  m_Listed = 0;
  m_TextBytes = 0;
}

std::optional<UserEntry> UserList::Find(const std::string& callsign) const {
  // The empty check keeps CellOf from running with a wrapped Mask.
  if (m_Index.empty()) return std::nullopt;
  const uint32_t held = m_Index[CellOf(callsign, HashOf(callsign))];
  if (held == kFreeCell) return std::nullopt;
  return m_Stations[held - 1].entry;
}

std::vector<UserEntry> UserList::Entries() const {
  std::vector<UserEntry> entries;
  entries.reserve(m_Listed);
  for (const auto& s : m_Stations)
    if (s.listed) entries.push_back(s.entry);
  return entries;
}

// Callsigns and comments share each position, and gaps are skipped in both.
UserDisplay UserList::Display() const {
  UserDisplay display;
  display.callsigns.reserve(m_Listed);
  display.comments.reserve(m_Listed);
  for (const auto& s : m_Stations) {
    if (!s.listed) continue;
    display.callsigns.push_back(s.entry.callsign);
    display.comments.push_back(s.entry.comment);
    if (s.entry.talking) display.talker = s.entry.callsign;
  }
  return display;
}

}  // namespace olvek
