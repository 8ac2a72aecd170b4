// The restrictions editor's list without its widgets: the rows as the
// server sent them, the sort the operator chose by clicking a column (kept
// for the whole run), the cells of each row, and the records that the mute,
// kick, ban and release buttons send.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "protocol/RestrictedUserInfo.h"

namespace olvek {

class RestrictionList {
 public:
  static constexpr int kColumns = 7;
  static const std::array<const char*, kColumns> kHeadings;

  // A new list, in the server's order: it is sorted again only by the next click.
  void Fill(std::vector<RestrictedUserInfo> rows) { m_Rows = std::move(rows); }
  const std::vector<RestrictedUserInfo>& Rows() const { return m_Rows; }

  // The same column again reverses the order; another sorts ascending.
  void ClickColumn(int column);
  int SortColumn() const { return m_SortColumn; }  // -1 before the first click
  bool Descending() const { return m_Descending; }

  // Negative, zero or positive as `a` sorts before, with or after `b`.
  static int Compare(const RestrictedUserInfo& a, const RestrictedUserInfo& b, int column);
  static std::array<std::string, kColumns> Cells(const RestrictedUserInfo& row);

 private:
  std::vector<RestrictedUserInfo> m_Rows;
  int m_SortColumn = -1;
  bool m_Descending = false;
};

// What a mute, kick or ban asks of the server for one row: its comment and
// who restricts; a mute or kick ends `hours` after `now` (seconds since
// 1970), a ban keeps the row's end.
RestrictedUserInfo RestrictionRequest(RestrictedUserInfo row, RestrictionKind kind, const std::string& comment,
                                      const std::string& restrictedBy, int hours, int64_t now);
// The hours a comment dialog offers for each kind; -1: none applies.
int DefaultHours(RestrictionKind kind);

// The administrator's own address as the server sees it: the address the
// list gives the gateway's own station; empty when the list does not name
// it (or gives it no address).
std::string OwnAddress(const std::vector<RestrictedUserInfo>& rows, const std::string& ownCallsign);
// A station at the administrator's own address (the same NAT or host): a
// restriction of it by address would reach the administrator too.
bool OnOwnAddress(const RestrictedUserInfo& row, const std::string& ownAddress);
// The callsigns of the other stations listed at that address, in list order.
std::vector<std::string> SharingOwnAddress(const std::vector<RestrictedUserInfo>& rows, const std::string& ownAddress,
                                           const std::string& ownCallsign);
// The request naming the callsign alone (address 0.0.0.0, which matches no
// station by address).
RestrictedUserInfo CallsignAlone(RestrictedUserInfo record);

}  // namespace olvek
