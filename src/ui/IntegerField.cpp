/*
 * Parses through a 64-bit value, so text beyond int's range fails the min..max check instead of
 * wrapping. ReadInteger builds on ParseInteger and IntegerPrompt.
 */
#include "ui/IntegerField.h"

#include <QLineEdit>
#include <QMessageBox>

namespace olvek {

std::optional<int> ParseInteger(const QString& text, int min, int max) {
  bool ok = false;
  const qlonglong value = text.trimmed().toLongLong(&ok);
  if (!ok || value < min || value > max) return std::nullopt;
  return static_cast<int>(value);
}

QString IntegerPrompt(int min, int max) {
  if (min == INT_MIN && max == INT_MAX) return QStringLiteral("Please enter an integer.");
  return QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max);
}

std::optional<int> ReadInteger(QLineEdit* edit, int min, int max) {
  std::optional<int> value = ParseInteger(edit->text(), min, max);
  if (value) return value;
  QWidget* window = edit->window();
  // Before the refocus, the warning is shown over the edit's window, with that window's title as
  // its caption.
  QMessageBox::warning(window, window->windowTitle(), IntegerPrompt(min, max));
  edit->setFocus();
  edit->selectAll();
  return std::nullopt;
}

}  // namespace olvek
