#include "ui/ColorButton.h"

#include <QPainter>

namespace olvek {

ColorButton::ColorButton(QString label, QWidget* parent) : QPushButton(parent), m_Label(std::move(label)) {
  setEnabled(false);
  NameForColour();
}

void ColorButton::SetColour(const QColor& colour) {
  m_Colour = colour;
  NameForColour();
  update();  // does nothing until the button is shown; the next paint uses the colour
}

QString ColorButton::ColourName(const QColor& colour) {
  if (colour == Fault()) return QStringLiteral("amber");
  int red = colour.red(), green = colour.green(), blue = colour.blue();
  if (red == green && green == blue) return QStringLiteral("grey");
  // The fading lamp keeps green and blue equal below red.
  if (green == blue && red > green) return QStringLiteral("red");
  return colour.name();
}

void ColorButton::NameForColour() { setAccessibleName(m_Label + QStringLiteral(": ") + ColourName(m_Colour)); }

void ColorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(m_Colour);
  // A one-pixel outline is drawn on the right and bottom of its rectangle,
  // so the rectangle is one pixel smaller to stay inside the widget.
  painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
}

}  // namespace olvek
