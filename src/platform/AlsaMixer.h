// Volume controls of a sound card's mixer on alsa-lib's simple mixer
// interface. A control watches the mixer's poll descriptors on the main
// thread, so that a change made by another program (alsamixer, the desktop's
// volume applet) reaches its owner.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "audio/MixerControl.h"
#include "core/Result.h"

typedef struct _snd_mixer snd_mixer_t;
typedef struct _snd_mixer_elem snd_mixer_elem_t;

class QSocketNotifier;

namespace olvek {

// The mixer (control device) of the card a PCM name plays on. The card is
// the first argument of the PCM name, by number or as CARD=<id>:
//   "hw:1,0", "plughw:1,0"                  -> "hw:1"
//   "plughw:CARD=Device,DEV=0", "sysdefault:CARD=Device" -> "hw:CARD=Device"
// A name without arguments ("default", or a plugin's name) is a control
// device of the same name: "default" stays "default". A PCM name whose
// arguments name no card gives "default"; an empty name gives an empty one.
std::string AlsaMixerNameForPcm(const std::string& pcmName);

class AlsaMixerControl : public MixerControl {
 public:
  enum class Direction { Capture, Playback };

  // Opens `mixerName` and takes the first of `elementNames` (index 0) that
  // has a volume in `direction`.
  static Result<std::unique_ptr<AlsaMixerControl>> Open(const std::string& mixerName, Direction direction,
                                                        const std::vector<std::string>& elementNames);
  ~AlsaMixerControl() override;

  int Channels() const override { return m_Channels; }
  long Minimum() const override { return m_Minimum; }
  long Maximum() const override { return m_Maximum; }
  long StepCount() const override { return m_Maximum - m_Minimum; }
  Result<std::vector<long>> Read() override;
  Status Write(const std::vector<long>& values) override;
  void SetChangeHandler(std::function<void()> changed) override;

  // The simple element taken, e.g. "Mic".
  const std::string& ElementName() const { return m_ElementName; }

 private:
  AlsaMixerControl(snd_mixer_t* mixer, snd_mixer_elem_t* element, Direction direction, std::string elementName);
  void WatchEvents();
  void StopWatching();
  void HandleEvents();
  static int ElementEvent(snd_mixer_elem_t* element, unsigned int mask);

  snd_mixer_t* m_Mixer;
  snd_mixer_elem_t* m_Element;
  Direction m_Direction;
  std::string m_ElementName;
  int m_Channels = 1;
  long m_Minimum = 0;
  long m_Maximum = 0;
  std::function<void()> m_Changed;
  std::vector<std::unique_ptr<QSocketNotifier>> m_Notifiers;
};

// The capture and output volume controls (the window's faders, the automatic
// level control), on the mixer of the card the sound
// device uses (the sound-card setting and the device name, as for the PCM).
// Either is null when the card has no such control or cannot be opened.
struct SoundCardMixerControls {
  std::unique_ptr<MixerControl> capture;  // the line input's or the microphone's capture volume
  std::unique_ptr<MixerControl> output;   // the wave playback volume
};
SoundCardMixerControls OpenMixerControls(int soundCard, const std::string& deviceName, bool lineIn);

}  // namespace olvek
