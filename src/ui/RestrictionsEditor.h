// Server administration: the server's restrictions (mute, kick, ban) in a
// list that sorts by a click on a column, the buttons that ask the server
// to restrict or release the selected stations, and the statistics of the
// stations on the server. It shows what the server sends back and never
// changes a restriction itself. A station at the administrator's own
// address (the same NAT or host) is restricted by its callsign alone unless
// the operator asks for the address too, so that the administrator cannot
// lock themselves out; the least harmful button, Close, has the focus.
#pragma once

#include <QDialog>

#include <cstdint>
#include <functional>

#include "gateway/GatewayCommands.h"
#include "gateway/GatewayState.h"
#include "gateway/RestrictionList.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTreeWidget;

namespace olvek {

// The comment, who restricts and, for a mute or kick, for how many hours;
// it shows the addresses of the stations it applies to.
class RestrictionCommentDialog : public QDialog {
 public:
  // `hours` -1: no duration applies, and its field is off. `ownAddress`:
  // the administrator's own address when a station to restrict is at it
  // (it is then said, and the address is restricted only when ticked).
  RestrictionCommentDialog(const GatewayState& state, GatewayCommands& commands, const std::string& comment, int hours,
                           const std::string& addresses = {}, const std::string& ownAddress = {},
                           QWidget* parent = nullptr);

  std::string Comment() const;
  std::string RestrictedBy() const;
  int Hours() const { return m_Hours; }
  // Whether the stations at the administrator's own address are restricted
  // by that address too, not by their callsign alone.
  bool RestrictOwnAddress() const;

  // Who restricts is remembered whenever OK is pressed, even when the
  // hours do not read and the dialog stays open.
  void accept() override;

 private:
  GatewayCommands& m_Commands;
  QLineEdit* m_RestrictedBy;
  QLineEdit* m_Comment;
  QLineEdit* m_HoursEdit;
  QCheckBox* m_OwnAddressToo = nullptr;  // only when a station is at the administrator's address
  int m_Hours;
};

class RestrictionsEditor : public QDialog {
 public:
  using Now = std::function<int64_t()>;  // seconds since 1970
  // What runs the comment dialog: true for OK. A test answers in its place.
  using AskComment = std::function<bool(RestrictionCommentDialog& dialog)>;

  RestrictionsEditor(const GatewayState& state, GatewayCommands& commands, QWidget* parent = nullptr);

  void SetNow(Now now) { m_Now = std::move(now); }
  void SetAskComment(AskComment ask) { m_AskComment = std::move(ask); }

  // Asks the server for administration and shows the editor, empty until
  // the list arrives.
  void Open();
  // The rows as shown, top first.
  const RestrictionList& List() const { return m_List; }
  QTreeWidget* View() const { return m_View; }

  // Saves the column widths and empties the list.
  void done(int result) override;

 private:
  void OnStatus(const GatewayStatus& status, unsigned aspects);
  void ShowRows();
  void ShowOwnAddress();
  std::vector<RestrictedUserInfo> Selected() const;
  void Restrict(RestrictionKind kind);
  void Release();

  const GatewayState& m_State;
  GatewayCommands& m_Commands;
  RestrictionList m_List;  // made once: its sort lasts for the whole run
  QTreeWidget* m_View;
  QListWidget* m_Statistics;
  QLabel* m_OwnAddressNote;
  QPushButton* m_Close;
  // Where the server sees the gateway's own station, from its last list.
  std::string m_OwnCallsign;
  std::string m_OwnAddress;
  Now m_Now;
  AskComment m_AskComment;
  GatewayState::Observation m_Observation;
};

}  // namespace olvek
