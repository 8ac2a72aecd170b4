#include "platform/AlsaMixer.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <QSocketNotifier>

#include "core/MainThread.h"
#include "core/Trace.h"
#include "platform/AlsaQuiet.h"
#include "platform/AlsaSoundDevice.h"

namespace olvek {

namespace {

Error AlsaError(const std::string& what, int code) { return Error{-code, what + ": " + snd_strerror(code)}; }

// The card argument of a PCM's arguments: "CARD=<id>" wherever it stands,
// else the first argument when it is a plain value ("1" of "1,0").
std::string CardArgument(const std::string& arguments) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= arguments.size()) {
    size_t comma = arguments.find(',', start);
    if (comma == std::string::npos) comma = arguments.size();
    parts.push_back(arguments.substr(start, comma - start));
    start = comma + 1;
  }
  for (const auto& part : parts)
    if (part.rfind("CARD=", 0) == 0 && part.size() > 5) return part;
  if (!parts.empty() && !parts.front().empty() && parts.front().find('=') == std::string::npos) return parts.front();
  return {};
}

using SimpleHas = int (*)(snd_mixer_elem_t*);

}  // namespace

std::string AlsaMixerNameForPcm(const std::string& pcmName) {
  const size_t colon = pcmName.find(':');
  if (colon == std::string::npos) return pcmName;
  const std::string card = CardArgument(pcmName.substr(colon + 1));
  return card.empty() ? "default" : "hw:" + card;
}

Result<std::unique_ptr<AlsaMixerControl>> AlsaMixerControl::Open(const std::string& mixerName, Direction direction,
                                                                  const std::vector<std::string>& elementNames) {
  OLVEK_ASSERT_MAIN_THREAD();
  if (mixerName.empty()) return Error{0, "no mixer for this sound device"};
  // A card without a mixer is no news for the user.
  AlsaQuiet quiet;
  snd_mixer_t* mixer = nullptr;
  if (int rc = snd_mixer_open(&mixer, 0); rc < 0) return AlsaError("snd_mixer_open", rc);
  // Closing the mixer frees every element it loaded.
  std::unique_ptr<snd_mixer_t, int (*)(snd_mixer_t*)> owner(mixer, snd_mixer_close);
  if (int rc = snd_mixer_attach(mixer, mixerName.c_str()); rc < 0) return AlsaError("attach " + mixerName, rc);
  if (int rc = snd_mixer_selem_register(mixer, nullptr, nullptr); rc < 0)
    return AlsaError("snd_mixer_selem_register", rc);
  if (int rc = snd_mixer_load(mixer); rc < 0) return AlsaError("load " + mixerName, rc);

  const SimpleHas hasVolume =
      direction == Direction::Capture ? snd_mixer_selem_has_capture_volume : snd_mixer_selem_has_playback_volume;
  snd_mixer_selem_id_t* id = nullptr;
  if (int rc = snd_mixer_selem_id_malloc(&id); rc < 0) return AlsaError("snd_mixer_selem_id_malloc", rc);
  std::unique_ptr<snd_mixer_selem_id_t, void (*)(snd_mixer_selem_id_t*)> idOwner(id, snd_mixer_selem_id_free);
  for (const auto& name : elementNames) {
    snd_mixer_selem_id_set_index(id, 0);
    snd_mixer_selem_id_set_name(id, name.c_str());
    snd_mixer_elem_t* element = snd_mixer_find_selem(mixer, id);
    if (!element || !hasVolume(element)) continue;
    std::unique_ptr<AlsaMixerControl> control(
        new AlsaMixerControl(owner.release(), element, direction, name));
    if (control->m_Maximum <= control->m_Minimum) return Error{0, name + " has no range on " + mixerName};
    control->WatchEvents();
    return control;
  }
  return Error{0, "no volume control of the wanted kind on " + mixerName};
}

AlsaMixerControl::AlsaMixerControl(snd_mixer_t* mixer, snd_mixer_elem_t* element, Direction direction,
                                   std::string elementName)
    : m_Mixer(mixer), m_Element(element), m_Direction(direction), m_ElementName(std::move(elementName)) {
  const bool capture = m_Direction == Direction::Capture;
  if (capture)
    snd_mixer_selem_get_capture_volume_range(m_Element, &m_Minimum, &m_Maximum);
  else
    snd_mixer_selem_get_playback_volume_range(m_Element, &m_Minimum, &m_Maximum);
  // A joined volume moves all channels as one: for the fader it is mono.
  const bool mono = capture ? snd_mixer_selem_is_capture_mono(m_Element) ||
                                  snd_mixer_selem_has_capture_volume_joined(m_Element) ||
                                  !snd_mixer_selem_has_capture_channel(m_Element, SND_MIXER_SCHN_FRONT_RIGHT)
                            : snd_mixer_selem_is_playback_mono(m_Element) ||
                                  snd_mixer_selem_has_playback_volume_joined(m_Element) ||
                                  !snd_mixer_selem_has_playback_channel(m_Element, SND_MIXER_SCHN_FRONT_RIGHT);
  m_Channels = mono ? 1 : 2;
  snd_mixer_elem_set_callback_private(m_Element, this);
  snd_mixer_elem_set_callback(m_Element, &AlsaMixerControl::ElementEvent);
}

AlsaMixerControl::~AlsaMixerControl() {
  StopWatching();
  // Closing removes the element, which would call us back half destroyed.
  if (m_Element) snd_mixer_elem_set_callback(m_Element, nullptr);
  snd_mixer_close(m_Mixer);
}

Result<std::vector<long>> AlsaMixerControl::Read() {
  if (!m_Element) return Error{0, m_ElementName + " is gone"};
  static constexpr snd_mixer_selem_channel_id_t kChannels[] = {SND_MIXER_SCHN_FRONT_LEFT,
                                                               SND_MIXER_SCHN_FRONT_RIGHT};
  std::vector<long> values(m_Channels);
  for (int i = 0; i < m_Channels; ++i) {
    const int rc = m_Direction == Direction::Capture
                       ? snd_mixer_selem_get_capture_volume(m_Element, kChannels[i], &values[i])
                       : snd_mixer_selem_get_playback_volume(m_Element, kChannels[i], &values[i]);
    if (rc < 0) {
      OLVEK_TRACE("AlsaMixerControl: reading %s failed: %s\n", m_ElementName.c_str(), snd_strerror(rc));
      return AlsaError("read " + m_ElementName, rc);
    }
  }
  return values;
}

Status AlsaMixerControl::Write(const std::vector<long>& values) {
  if (!m_Element) return Error{0, m_ElementName + " is gone"};
  if (values.size() != static_cast<size_t>(m_Channels)) return Error{0, "wrong channel count"};
  const bool capture = m_Direction == Direction::Capture;
  int rc = 0;
  if (m_Channels == 1) {
    rc = capture ? snd_mixer_selem_set_capture_volume_all(m_Element, values[0])
                 : snd_mixer_selem_set_playback_volume_all(m_Element, values[0]);
  } else {
    rc = capture ? snd_mixer_selem_set_capture_volume(m_Element, SND_MIXER_SCHN_FRONT_LEFT, values[0])
                 : snd_mixer_selem_set_playback_volume(m_Element, SND_MIXER_SCHN_FRONT_LEFT, values[0]);
    if (rc >= 0)
      rc = capture ? snd_mixer_selem_set_capture_volume(m_Element, SND_MIXER_SCHN_FRONT_RIGHT, values[1])
                   : snd_mixer_selem_set_playback_volume(m_Element, SND_MIXER_SCHN_FRONT_RIGHT, values[1]);
  }
  if (rc < 0) {
    OLVEK_TRACE("AlsaMixerControl: writing %s failed: %s\n", m_ElementName.c_str(), snd_strerror(rc));
    return AlsaError("write " + m_ElementName, rc);
  }
  return {};
}

void AlsaMixerControl::SetChangeHandler(std::function<void()> changed) { m_Changed = std::move(changed); }

void AlsaMixerControl::WatchEvents() {
  const int count = snd_mixer_poll_descriptors_count(m_Mixer);
  if (count <= 0) return;
  std::vector<pollfd> fds(count);
  const int filled = snd_mixer_poll_descriptors(m_Mixer, fds.data(), fds.size());
  for (int i = 0; i < filled; ++i) {
    auto notifier = std::make_unique<QSocketNotifier>(fds[i].fd, QSocketNotifier::Read);
    QObject::connect(notifier.get(), &QSocketNotifier::activated, [this] { HandleEvents(); });
    m_Notifiers.push_back(std::move(notifier));
  }
}

void AlsaMixerControl::StopWatching() {
  for (auto& notifier : m_Notifiers) notifier->setEnabled(false);
  m_Notifiers.clear();
}

void AlsaMixerControl::HandleEvents() {
  // Calls ElementEvent for each change of our element; a card that went
  // away fails here, and is then left alone instead of waking us forever.
  if (int rc = snd_mixer_handle_events(m_Mixer); rc < 0) {
    OLVEK_TRACE("AlsaMixerControl: %s stops: %s\n", m_ElementName.c_str(), snd_strerror(rc));
    StopWatching();
  }
}

int AlsaMixerControl::ElementEvent(snd_mixer_elem_t* element, unsigned int mask) {
  auto* self = static_cast<AlsaMixerControl*>(snd_mixer_elem_get_callback_private(element));
  if (!self) return 0;
  if (mask == SND_CTL_EVENT_MASK_REMOVE) {
    // The element is freed after this call: forget it.
    self->m_Element = nullptr;
    self->StopWatching();
    return 0;
  }
  if ((mask & SND_CTL_EVENT_MASK_VALUE) && self->m_Changed) self->m_Changed();
  return 0;
}

namespace {

// Simple-element names of a capture volume as real cards call them. Most
// USB radio interfaces (CM108-style) have only "Mic"; some USB and PCI
// cards also a "Line" capture volume. Cards that mix the inputs before one
// converter (HD Audio, AC'97) have only the converter's "Capture" volume,
// which sets the level of whatever input is selected, so it is the input's
// level there as well.
const std::vector<std::string> kLineCapture = {"Line", "Capture"};
const std::vector<std::string> kMicCapture = {"Mic", "Capture"};
// The wave playback volume: "PCM" on PCI cards, "Speaker" on USB cards,
// "Master" where neither exists.
const std::vector<std::string> kWavePlayback = {"PCM", "Speaker", "Master"};

std::unique_ptr<MixerControl> OpenQuietly(const std::string& mixerName, AlsaMixerControl::Direction direction,
                                          const std::vector<std::string>& names) {
  auto control = AlsaMixerControl::Open(mixerName, direction, names);
  if (!control) {
    OLVEK_TRACE("no mixer control on \"%s\": %s\n", mixerName.c_str(), control.Reason().c_str());
    return nullptr;
  }
  return std::move(control).Value();
}

}  // namespace

SoundCardMixerControls OpenMixerControls(int soundCard, const std::string& deviceName, bool lineIn) {
  const std::string mixerName = AlsaMixerNameForPcm(AlsaPcmNameForSetting(soundCard, deviceName));
  SoundCardMixerControls controls;
  controls.capture =
      OpenQuietly(mixerName, AlsaMixerControl::Direction::Capture, lineIn ? kLineCapture : kMicCapture);
  controls.output = OpenQuietly(mixerName, AlsaMixerControl::Direction::Playback, kWavePlayback);
  return controls;
}

}  // namespace olvek
