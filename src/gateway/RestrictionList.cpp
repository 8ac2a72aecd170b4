/*
 * Holds the sort and cell logic for the restrictions list and builds the records its buttons send.
 * ClickColumn() reorders the rows in place with Compare(), which picks a comparison per column.
 * The free functions are separate steps: find the administrator's own address, test rows against
 * it, list the stations sharing it, and strip an address so only the callsign is named.
 */
#include "gateway/RestrictionList.h"

#include <algorithm>
#include <cctype>

namespace olvek {
namespace {

// Compares case-insensitively, byte by byte, and a prefix sorts first: "ab" against "AB" gives 0,
// "ab" against "abc" gives -1.
int CompareText(const std::string& a, const std::string& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x - y;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

template <typename T>
int Order(T a, T b) {
  // Yields -1, 0 or 1 for any type with operator<, so every column sorts the same way.
  return a < b ? -1 : (a > b ? 1 : 0);
}

// The address as one number, each part in its octet, wrapping as the
// 32-bit sum does.
uint32_t Address(const RestrictedUserInfo& row) {
  return (static_cast<uint32_t>(row.ip1) << 24) + (static_cast<uint32_t>(row.ip2) << 16) +
         (static_cast<uint32_t>(row.ip3) << 8) + static_cast<uint32_t>(row.ip4);
}

}  // namespace

const std::array<const char*, RestrictionList::kColumns> RestrictionList::kHeadings = {
    "Callsign", "Room/By", "Restriction", "Expires", "IP", "ID", "Comment"};

void RestrictionList::ClickColumn(int column) {
  if (column == m_SortColumn) {
    m_Descending = !m_Descending;
  } else {
    m_SortColumn = column;
    m_Descending = false;
  }
  // The stable sort keeps ties in their previous order, so sorting by one column and then another
  // leaves the first as the tie-breaker. Descending swaps the arguments instead of negating the
  // result.
  std::stable_sort(m_Rows.begin(), m_Rows.end(), [this](const RestrictedUserInfo& a, const RestrictedUserInfo& b) {
    return (m_Descending ? Compare(b, a, m_SortColumn) : Compare(a, b, m_SortColumn)) < 0;
  });
}

int RestrictionList::Compare(const RestrictedUserInfo& a, const RestrictedUserInfo& b, int column) {
  switch (column) {
    case 0: return CompareText(a.callsign, b.callsign);
    case 1: return CompareText(a.restrictedBy, b.restrictedBy);
    case 2: return Order<int64_t>(a.restriction, b.restriction);
    case 3: return Order(a.end, b.end);
    case 4: return Order(Address(a), Address(b));
    case 5: return Order(a.id, b.id);
    case 6: return CompareText(a.reason, b.reason);
    // An unknown column makes all rows equal, so the stable sort leaves them as they are.
    default: return 0;
  }
}

std::array<std::string, RestrictionList::kColumns> RestrictionList::Cells(const RestrictedUserInfo& row) {
  return {row.callsign,    row.restrictedBy, row.KindText(), row.ExpiryText(),
          row.AddressText(), row.IdText(),   row.reason};
}

RestrictedUserInfo RestrictionRequest(RestrictedUserInfo row, RestrictionKind kind, const std::string& comment,
                                      const std::string& restrictedBy, int hours, int64_t now) {
  row.reason = comment;
  row.restrictedBy = restrictedBy;
  row.restriction = kind;
  // With hours 24 and now 1000, the end becomes 1000 + 86400 = 87400. Any other kind keeps the
  // row's own end.
  if (kind == kMuted || kind == kKicked) row.end = now + static_cast<int64_t>(hours) * 3600;
  return row;
}

int DefaultHours(RestrictionKind kind) {
  switch (kind) {
    case kMuted: return 1;
    case kKicked: return 24;
    default: return -1;
  }
}

std::string OwnAddress(const std::vector<RestrictedUserInfo>& rows, const std::string& ownCallsign) {
  if (ownCallsign.empty()) return {};
  for (const RestrictedUserInfo& row : rows)
    if (CompareText(row.callsign, ownCallsign) == 0 && row.AddressText() != "0.0.0.0") return row.AddressText();
  return {};
}

bool OnOwnAddress(const RestrictedUserInfo& row, const std::string& ownAddress) {
  // An empty own address matches no row.
  return !ownAddress.empty() && row.AddressText() == ownAddress;
}

std::vector<std::string> SharingOwnAddress(const std::vector<RestrictedUserInfo>& rows, const std::string& ownAddress,
                                           const std::string& ownCallsign) {
  std::vector<std::string> sharing;
  // Leaves out the administrator's own callsign, ignoring case. A callsign already collected is
  // added only once, compared exactly.
  for (const RestrictedUserInfo& row : rows)
    if (OnOwnAddress(row, ownAddress) && CompareText(row.callsign, ownCallsign) != 0 &&
        std::find(sharing.begin(), sharing.end(), row.callsign) == sharing.end())
      sharing.push_back(row.callsign);
  return sharing;
}

RestrictedUserInfo CallsignAlone(RestrictedUserInfo record) {
  record.ip1 = record.ip2 = record.ip3 = record.ip4 = 0;
  return record;
}

}  // namespace olvek
