// The gateway's log in the window: the newest lines the state keeps, each
// with its time as the log file writes it, in a pane the operator can fold
// away. The text can be selected and copied, not edited.
#pragma once

#include <QPlainTextEdit>
#include <QToolButton>
#include <QWidget>

#include <cstdint>

#include "gateway/GatewayState.h"

namespace olvek {

class LogPane : public QWidget {
 public:
  explicit LogPane(QWidget* parent = nullptr);

  // Adds the lines that are new since the last call.
  void Show(const GatewayStatus& status);
  // One line as shown: the time, a blank, the text.
  static QString LineText(const LogLine& line);

  QPlainTextEdit* Lines() const { return m_Lines; }
  QToolButton* Fold() const { return m_Fold; }

 private:
  QToolButton* m_Fold;
  QPlainTextEdit* m_Lines;
  uint64_t m_Shown = 0;  // the number of the last line shown
};

}  // namespace olvek
