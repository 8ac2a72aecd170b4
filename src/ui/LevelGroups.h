// The window's level controls: the "DTMF" group (the command codes, and a
// gain slider with its meter per tone) and the level area (Line In, the
// input group with the VOX or squelch slider, its meter and fader, the
// output meter and fader, the silence level and the push-to-talk button).
//
// Vertical sliders keep the old trackbar's positions: what they set is the
// range maximum minus the position. Most have 0 at the top; the VOX slider
// turns that round, so that upward reads more sensitive. Each slider says
// its value in its tooltip and to the screen reader.
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>

#include <array>

#include "ui/LevelMeter.h"
#include "ui/PushToTalkButton.h"
#include "ui/StatusPanel.h"

namespace olvek {

// A vertical slider with 0 at the top.
QSlider* TopDownSlider(int minimum, int maximum, const QString& name);

class DtmfGroup : public StatusPanel {
 public:
  static constexpr int kTones = 8;
  static constexpr int kGainMinimum = 1;
  static constexpr int kGainMaximum = 32000;
  // The tones' frequencies, in the order of the sliders.
  static constexpr std::array<int, kTones> kToneHz = {697, 770, 852, 941, 1209, 1336, 1477, 1633};

  explicit DtmfGroup(PanelContext context);

  void Show(const GatewayStatus& status, unsigned aspects) override;
  void Read(ControlValues& controls) const override;

  QSlider* GainSlider(int tone) const { return m_Gains[static_cast<size_t>(tone)]; }
  // The gain the slider of `tone` sets.
  int Gain(int tone) const { return kGainMaximum - GainSlider(tone)->value(); }
  LevelMeter* Meter(int tone) const { return m_Meters[static_cast<size_t>(tone)]; }

 private:
  void ShowGain(int tone);

  QLineEdit* m_ConnectCode;
  QLineEdit* m_DisconnectCode;
  std::array<QSlider*, kTones> m_Gains{};
  std::array<LevelMeter*, kTones> m_Meters{};
};

class LevelArea : public StatusPanel {
 public:
  static constexpr int kVoxMaximum = 32768;
  static constexpr int kHarkelMaximum = 15;
  static constexpr int kSilenceMinimum = 300;
  static constexpr int kSilenceMaximum = 3000;

  // The faders are the sound card's (disabled where it has none); the area
  // places them. `lineIn` is the input chosen at the start.
  LevelArea(PanelContext context, QSlider* inputFader, QSlider* outputFader, bool lineIn);

  void Show(const GatewayStatus& status, unsigned aspects) override;

  QSlider* InputSlider() const { return m_InputSlider; }
  QSlider* SilenceSlider() const { return m_Silence; }
  LevelMeter* InputMeter() const { return m_InputMeter; }
  LevelMeter* OutputMeter() const { return m_OutputMeter; }
  PushToTalkButton* PushToTalk() const { return m_PushToTalk; }
  QLabel* Conditioning() const { return m_Conditioning; }

 private:
  void ShowInputSlider(const GatewayStatus& status);
  void ShowInputValue();
  void ShowSilenceLevel();
  void ShowConditioning(const GatewayStatus& status);

  QCheckBox* m_LineIn;
  QLabel* m_InputLabel;
  QSlider* m_InputSlider;
  LevelMeter* m_InputMeter;
  LevelMeter* m_OutputMeter;
  QGroupBox* m_SilenceGroup;
  QSlider* m_Silence;
  PushToTalkButton* m_PushToTalk;
  QLabel* m_Conditioning;  // the audio stages and the squelch tone's level
  bool m_Harkel = false;
};

}  // namespace olvek
