/*
 * Draws a level as a stack of segments. SetLevel stores the level and asks for a repaint only when
 * it changes. paintEvent fills the background, then lights as many segments from the bottom as
 * LitSegments gives, colouring each by its index.
 */
#include "ui/LevelMeter.h"

#include <algorithm>
#include <cstdint>

#include <QPainter>

#include "gateway/AutoLevel.h"

namespace olvek {

LevelMeter::LevelMeter(QWidget* parent, QColor background) : QWidget(parent), m_Background(background) {}

void LevelMeter::SetLevel(int level) {
  if (level == m_Level) return;
  m_Level = level;
  update();
}

int LevelMeter::LitSegments(int level) { return olvek::LitSegments(level); }

QColor LevelMeter::SegmentColour(int segment) {
  if (segment >= 7) return QColor(255, 0, 0);
  // The greens brighten upward: segment 0 is 155, and segment 6 is 155 + 600/7 = 240 in integer
  // division.
  return QColor(0, 155 + segment * 100 / 7, 0);
}

void LevelMeter::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), m_Background);
  int segmentHeight = height() / kSegments;
  int lit = LitSegments(m_Level);
  for (int segment = 0; segment < lit; ++segment) {
    // Stacked up from the bottom edge, one pixel of background between two.
    int top = height() - (segment + 1) * segmentHeight;
    painter.fillRect(0, top, width(), segmentHeight - 1, SegmentColour(segment));
  }
}

}  // namespace olvek
