/*
 * Shows the gateway's log lines in a read-only, unwrapped text pane under a fold button. Show
 * appends only the lines whose number is above m_Shown, the last number already appended, so it
 * can be called again over the same kept log. The pane drops its oldest blocks once it holds more
 * than the state's kept line count.
 */
#include "ui/LogPane.h"

#include <QScrollBar>
#include <QVBoxLayout>

#include "platform/Log.h"
#include "ui/Controls.h"

namespace olvek {

LogPane::LogPane(QWidget* parent) : QWidget(parent) {
  m_Fold = Named(new QToolButton, Text("Log"));
  m_Fold->setText(Text("Log"));
  m_Fold->setCheckable(true);
  m_Fold->setChecked(true);
  m_Fold->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  m_Fold->setArrowType(Qt::DownArrow);
  m_Fold->setAutoRaise(true);
  m_Fold->setToolTip(Text("Shows or hides the gateway's log: the last 500 lines, with their times"));

  m_Lines = Named(new QPlainTextEdit, Text("Log lines"));
  m_Lines->setReadOnly(true);
  m_Lines->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  m_Lines->setLineWrapMode(QPlainTextEdit::NoWrap);
  m_Lines->setMaximumBlockCount(static_cast<int>(GatewayState::kLogLines));
  m_Lines->setMinimumHeight(60);
  m_Lines->setToolTip(Text("What the gateway did, newest last; select lines to copy them"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_Fold, 0, Qt::AlignLeft);
  layout->addWidget(m_Lines, 1);
  // Folding hides only the text, never the button, and turns the arrow to point right.
  connect(m_Fold, &QToolButton::toggled, this, [this](bool open) {
    m_Fold->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_Lines->setVisible(open);
  });
}

QString LogPane::LineText(const LogLine& line) {
  QString text = Text(line.text);
  // One line each, as the log file has them.
  text.replace('\n', ' ').replace('\r', ' ');
  return Text(LogTimeText(line.wallMs)) + ' ' + text;
}

void LogPane::Show(const GatewayStatus& status) {
  QScrollBar* scroll = m_Lines->verticalScrollBar();
  // A reader scrolled back stays where they are; otherwise the newest shows.
  const bool atEnd = scroll->value() == scroll->maximum();
  QStringList lines;
  for (const LogLine& line : status.log) {
    // Numbers are taken to rise through status.log: any line at or below the last one shown is
    // skipped, so a repeated call adds nothing.
    if (line.number <= m_Shown) continue;
    lines << LineText(line);
    m_Shown = line.number;
  }
  if (lines.isEmpty()) return;
  for (const QString& line : lines) m_Lines->appendPlainText(line);
  if (atEnd) scroll->setValue(scroll->maximum());
}

}  // namespace olvek
