// Making the window's controls the same way everywhere: each carries its
// text as its accessible name (screen readers, scripts), an edit carries its
// label's, and the gateway state is shown without echoing back as an edit.
#pragma once

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <QString>

#include <string>

namespace olvek {

inline QString Text(const char* text) { return QString::fromUtf8(text); }
inline QString Text(const std::string& text) { return QString::fromStdString(text); }

template <typename Widget>
Widget* Named(Widget* widget, const QString& name) {
  widget->setAccessibleName(name);
  return widget;
}

// What a control does, said when the pointer rests on it.
template <typename Widget>
Widget* Tip(Widget* widget, const char* tip) {
  widget->setToolTip(QString::fromUtf8(tip));
  return widget;
}

inline QPushButton* Button(const char* text) { return Named(new QPushButton(Text(text)), Text(text)); }
inline QCheckBox* CheckBox(const char* text) { return Named(new QCheckBox(Text(text)), Text(text)); }

// An edit in a form, its label its buddy and its name.
inline QLineEdit* LabelledEdit(QFormLayout* form, const char* label) {
  auto* edit = Named(new QLineEdit, Text(label));
  auto* caption = new QLabel(Text(label));
  caption->setBuddy(edit);
  form->addRow(caption, edit);
  return edit;
}

// Shows a value from the gateway state; the operator's own typing is left
// alone when it already says the same.
inline void ShowText(QLineEdit* edit, const std::string& text) {
  const QString shown = Text(text);
  if (edit->text() == shown) return;
  const QSignalBlocker quiet(edit);
  edit->setText(shown);
}

inline void ShowChecked(QAbstractButton* box, bool checked) {
  if (box->isChecked() == checked) return;
  const QSignalBlocker quiet(box);
  box->setChecked(checked);
}

inline std::string Value(const QLineEdit* edit) { return edit->text().toStdString(); }

// A slider's value as words, in its tooltip and for the screen reader
// (whose own reading would be the raw position).
inline void ShowSliderValue(QAbstractSlider* slider, const QString& value) {
  slider->setToolTip(value);
  slider->setAccessibleDescription(value);
}

// Wide enough for `characters` of the widest letter, so that no text the
// field takes is ever cut.
inline void FitCharacters(QLineEdit* edit, int characters) {
  const QMargins margins = edit->textMargins();
  const int frame = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, edit);
  constexpr int kInnerMargins = 2 * 2 + 2;  // QLineEdit's own margin on each side, and the cursor
  edit->setMinimumWidth(edit->fontMetrics().horizontalAdvance(QString(characters, QLatin1Char('W'))) +
                        margins.left() + margins.right() + 2 * frame + kInnerMargins);
}

// A dialog's "OK" and "Cancel", named for the screen reader.
inline QDialogButtonBox* OkCancel(QDialog* dialog) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(Text("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(Text("Cancel"));
  for (QAbstractButton* button : buttons->buttons()) button->setAccessibleName(button->text());
  QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  return buttons;
}

}  // namespace olvek
