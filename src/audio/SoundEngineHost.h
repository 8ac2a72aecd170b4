// What the capture and playback engine needs from the gateway controller.
#pragma once

#include <string>

namespace olvek {

class MixInSound;

class SoundEngineHost {
 public:
  virtual ~SoundEngineHost() = default;

  // A server session is up.
  virtual bool IsOnline() = 0;
  // Whether a captured packet with this silence flag goes to the room now.
  virtual bool WantPacket(bool silent) = 0;
  virtual void Key() = 0;
  virtual void Unkey() = 0;
  virtual bool IsKeyed() = 0;
  // A sound at 8000 Hz that the output mixes, repeating, into everything it
  // plays while keyed (a tone that keys the radio), or none.
  virtual const MixInSound* ToneWhileKeyed() = 0;
  // A squelch line (CTS or DSR) is in use.
  virtual bool SquelchLineInUse() = 0;
  // VOX as a squelch source: for every captured packet, whether the audio
  // level opens the gate (false outside VOX mode), and false once capture
  // ends. The gateway's squelch stage does the timing.
  virtual void VoxHeard(bool open) = 0;
  // The unattended test mode: some device messages are not shown.
  virtual bool QuietMode() = 0;
  virtual void SetLampColour(int red, int green, int blue) = 0;
  // A line for the log: what the engine decided by itself.
  virtual void Log(const std::string& line) = 0;
  // A device error for the operator (an error message box).
  virtual void ShowDeviceError(const std::string& text) = 0;
  // The sound card has gone away (or would not open), and has come back.
  virtual void SoundDeviceLost(const std::string& device, const std::string& reason) = 0;
  virtual void SoundDeviceBack() = 0;
};

}  // namespace olvek
