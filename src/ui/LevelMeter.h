// A bar of ten segments for a sound level on the 0..32768 scale of 16-bit
// peaks: the input and output peaks and the eight DTMF tone levels. The
// window sets the level whenever the gateway state's levels change; the
// meter only draws it. The capture meter can also turn the capture fader
// down while the level is too high (the automatic level control).
#pragma once

#include <QColor>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace olvek {

class MixerFader;

class LevelMeter : public QWidget {
 public:
  static constexpr int kSegments = 10;
  static constexpr int kFullScale = 32768;

  explicit LevelMeter(QWidget* parent = nullptr, QColor background = QColor(192, 192, 192));

  void SetLevel(int level);
  int Level() const { return m_Level; }

  // The fader to turn down while more than eight segments are lit, or null
  // for none. The meter does not own it.
  void SetFader(MixerFader* fader);
  MixerFader* Fader() const;
  // One 50 ms tick: repaints and, on a visible meter, turns the fader down
  // by a twentieth of its remaining travel when the level is too high.
  void Refresh();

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
  QPointer<MixerFader> m_Fader;
  QTimer m_Refresh;
};

}  // namespace olvek
