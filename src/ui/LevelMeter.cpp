#include "ui/LevelMeter.h"

#include <algorithm>
#include <cstdint>

#include <QPainter>

#include "ui/MixerFader.h"

namespace olvek {

LevelMeter::LevelMeter(QWidget* parent, QColor background) : QWidget(parent), m_Background(background) {
  m_Refresh.setInterval(50);
  connect(&m_Refresh, &QTimer::timeout, this, &LevelMeter::Refresh);
}

void LevelMeter::SetFader(MixerFader* fader) {
  m_Fader = fader;
  // The level's own changes repaint the bar; the tick is for the fader.
  if (fader)
    m_Refresh.start();
  else
    m_Refresh.stop();
}

MixerFader* LevelMeter::Fader() const { return m_Fader; }

void LevelMeter::Refresh() {
  if (!isVisible()) return;
  update();
  if (LitSegments(m_Level) <= 8 || !m_Fader || !m_Fader->IsInitialised()) return;
  // A larger position is a lower volume on the vertical capture fader.
  const int position = m_Fader->sliderPosition();
  const int maximum = m_Fader->maximum();
  if (position >= maximum) return;
  m_Fader->setValue(position + (maximum - position) / 20);
  m_Fader->SetFaderValue();
}

void LevelMeter::SetLevel(int level) {
  if (level == m_Level) return;
  m_Level = level;
  update();
}

int LevelMeter::LitSegments(int level) {
  return std::clamp(static_cast<int>(static_cast<int64_t>(level) * kSegments / kFullScale), 0, kSegments);
}

QColor LevelMeter::SegmentColour(int segment) {
  if (segment >= 7) return QColor(255, 0, 0);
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
