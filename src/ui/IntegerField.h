// Reading a whole number the operator typed into a dialog's edit. A field
// that does not hold one keeps its dialog open: the operator is told what
// is wanted and the field gets the focus with its text selected.
#pragma once

#include <QString>

#include <climits>
#include <optional>

class QLineEdit;

namespace olvek {

// The text as a whole number, blanks around it allowed; nothing when it is
// not one or lies outside min..max.
std::optional<int> ParseInteger(const QString& text, int min = INT_MIN, int max = INT_MAX);

// "Please enter an integer." or, with a range, "... between min and max."
QString IntegerPrompt(int min = INT_MIN, int max = INT_MAX);

// ParseInteger of the edit; when that fails, shows the prompt in a warning
// box over the edit's window and puts the focus back on the edit.
std::optional<int> ReadInteger(QLineEdit* edit, int min = INT_MIN, int max = INT_MAX);

}  // namespace olvek
