// The transmit lamp: a disc in the colour its owner sets (red while keyed,
// grey when released, red fading to grey while the output plays filler,
// amber while a device is away).
// It stays a button so it sits in the window like the others, but it is
// disabled and never drawn as one: whatever its state, only the disc shows.
#pragma once

#include <QColor>
#include <QPushButton>
#include <QString>

namespace olvek {

class ColorButton : public QPushButton {
 public:
  // `label` starts the accessible name; the colour's name follows it.
  explicit ColorButton(QString label, QWidget* parent = nullptr);

  void SetColour(const QColor& colour);
  QColor Colour() const { return m_Colour; }

  // What a screen reader says of a lamp colour: "red", "grey", "amber", or
  // the colour's code for anything else.
  static QString ColourName(const QColor& colour);
  // The lamp while a device is away.
  static QColor Fault() { return {255, 176, 0}; }

  QSize sizeHint() const override { return {16, 16}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void NameForColour();

  QString m_Label;
  QColor m_Colour{255, 0, 0};  // red until its owner says otherwise
};

}  // namespace olvek
