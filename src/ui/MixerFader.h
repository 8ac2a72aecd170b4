// A slider on one volume control of the sound card's mixer, kept in step
// with it both ways: moving the slider writes the control, a change made
// elsewhere (another program, the level meter's automatic control) moves the
// slider. Until Init succeeds the slider is disabled and does nothing; a
// card without the control leaves it so, silently. Its owner gives it its
// accessible name.
#pragma once

#include <QSlider>

#include <memory>
#include <vector>

#include "audio/MixerControl.h"
#include "core/Result.h"

namespace olvek {

enum class FaderSubtype { Left, Right, Main, Balance };

class MixerFader : public QSlider {
 public:
  explicit MixerFader(Qt::Orientation orientation, QWidget* parent = nullptr);
  ~MixerFader() override;

  // Takes the control (null: the card has none) and shows its value. Left,
  // right and balance need a stereo control.
  Status Init(std::unique_ptr<MixerControl> control, FaderSubtype subtype);
  bool IsInitialised() const { return m_Control != nullptr; }

  // Sets the slider from the control's values.
  void SetHVSliderPos();
  // Writes the slider's position to the control.
  void SetFaderValue();

  // Of the last reading of a stereo control: (right - left) / the louder.
  float Balance() const { return m_Balance; }

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  // Takes the control's values; false (and a trace line) when it cannot.
  bool Read();
  void OnAction(int action);
  void OnControlChanged();
  void Centre();
  // Slider position and mixer position differ on a vertical slider, whose
  // top is the loudest.
  int MixerPosition(int sliderPosition) const;

  std::unique_ptr<MixerControl> m_Control;
  FaderSubtype m_Subtype = FaderSubtype::Main;
  long m_Range = 0;
  long m_Step = 1;
  int m_SliderMaximum = 0;
  float m_Balance = 0;
  // Values above the control's minimum, left first: the last reading, and
  // what a write sends.
  std::vector<long> m_Values;
};

}  // namespace olvek
