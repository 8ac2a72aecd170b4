// A bar of ten segments for a sound level on the 0..32768 scale of 16-bit
// peaks: the input and output peaks and the eight DTMF tone levels. The
// window sets the level whenever the gateway state's levels change; the
// meter only draws it (the automatic level control runs in the gateway).
#pragma once

#include <QColor>
#include <QWidget>

namespace olvek {

class LevelMeter : public QWidget {
 public:
  static constexpr int kSegments = 10;
  static constexpr int kFullScale = 32768;

  explicit LevelMeter(QWidget* parent = nullptr, QColor background = QColor(192, 192, 192));

  void SetLevel(int level);
  int Level() const { return m_Level; }

  // Segments lit for `level`: a full-scale sample peak of 32767 lights nine,
  // only the DTMF decoder's cap of 32768 lights all ten.
  static int LitSegments(int level);
  // Segment 0 is the lowest; the top three are red.
  static QColor SegmentColour(int segment);

  QSize sizeHint() const override { return {12, 80}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor m_Background;
  int m_Level = 0;
};

}  // namespace olvek
