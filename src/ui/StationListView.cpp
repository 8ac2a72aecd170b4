/*
 * Rebuilds a list widget from each status: lost-device lines on top, then the station lines or the
 * status notice, sorted. It selects and scrolls to the talker's line and repaints the background
 * when the gateway's talking flag changes.
 */
#include "ui/StationListView.h"

#include "ui/Controls.h"

namespace olvek {

StationListView::StationListView(QWidget* parent) : QListWidget(parent) {
  setAccessibleName(Text("Stations"));
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFocusPolicy(Qt::StrongFocus);
  setUniformItemSizes(true);
}

void StationListView::Show(const GatewayStatus& status) {
  QStringList lines;
  QString talkerLine;
  for (const Station& station : status.stations) {
    const QString line = Text(station.callsign) + '\t' + Text(station.comment);
    lines << line;
    // The whole line is kept for the exact search below. If two stations share the talker's
    // callsign, the last one wins.
    if (!status.talker.empty() && station.callsign == status.talker) talkerLine = line;
  }
  // The notice appears only when there are no stations at all.
  if (lines.isEmpty() && !status.statusText.empty()) lines << Text(status.statusText);

  lines.sort();
  // Sorted here, not by the widget, so that the device lines stay on top.
  QStringList devices;
  for (const LostDevice& lost : status.lostDevices) devices << Text(LostDeviceText(lost));
  lines = devices + lines;

  setUpdatesEnabled(false);
  QStringList shown;
  for (int i = 0; i < count(); ++i) shown << item(i)->text();
  // The items are replaced only when the text differs, so an unchanged list keeps its items.
  if (shown != lines) {
    clear();
    addItems(lines);
  }
  // The selection is cleared on every status, so with no talker nothing stays selected.
  clearSelection();
  if (!talkerLine.isEmpty()) {
    const auto found = findItems(talkerLine, Qt::MatchExactly);
    if (!found.isEmpty()) {
      setCurrentItem(found.first());
      scrollToItem(found.first());
    }
  }
  setUpdatesEnabled(true);
  ShowTalking(status.gatewayTalks);
}

void StationListView::ShowTalking(bool talking) {
  // m_Talking starts false, so a first status in which the gateway does not talk changes nothing.
  if (talking == m_Talking) return;
  m_Talking = talking;
  QPalette colours = palette();
  if (talking)
    colours.setColor(QPalette::Base, TalkingBackground());
  else
    colours = QPalette();
  setPalette(colours);
}

}  // namespace olvek
