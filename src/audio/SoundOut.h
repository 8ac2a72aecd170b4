// Plays room audio into the transmitter with announcements and the keying
// tone mixed in, three 120 ms buffers ahead, fillers when nothing waits.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "audio/Conditioning.h"
#include "audio/MixInSound.h"
#include "audio/SoundDevice.h"
#include "audio/SoundEngineHost.h"
#include "audio/SoundPacket.h"
#include "core/Clock.h"
#include "core/ElapsedTimer.h"
#include "core/MsgQueue.h"

namespace olvek {

class SoundIn;

class SoundOut : public SoundDeviceListener {
 public:
  SoundOut(SoundDevice& device, SoundEngineHost& host, const Clock& clock);
  ~SoundOut() override;
  void SetInput(SoundIn* input) { m_Input = input; }

  // Opens the device; on failure nothing queued for it is kept.
  bool Start();
  // The output closes after it has played what is queued.
  void Stop();
  // After the gateway's own transmission the output waits for the room's
  // answer (a courtesy request); when nothing comes to play within `ms`, it
  // returns to input rather than hold the transmitter on dead carrier.
  void AwaitAnswer(int ms);
  void OnDone(std::unique_ptr<SoundBuffer> buffer);
  // The device has closed (on the main thread, as all of this class).
  void OnClose();

  void OnBufferDone(std::unique_ptr<SoundBuffer> buffer) override { OnDone(std::move(buffer)); }
  void OnDeviceClosed() override;
  void OnDeviceLost(const std::string& reason) override;

  // Told, with the device's name and the reason, when the device goes away.
  void SetLossHandler(SoundLossHandler handler) { m_OnLost = std::move(handler); }
  // While the device is being reopened its failures reach no operator.
  void SetRetrying(bool retrying) { m_Retrying = retrying; }
  // Closed at once: nothing queued stays to key the transmitter later.
  void Abandon();

  // Longest run of fillers (or room silence) while keyed before the output
  // returns to input by itself.
  static constexpr int kMaxFillerRun = 128;
  static constexpr int kBufferMs = 120;
  static constexpr int kMixLimit = 32767;

  // Restarted whenever a buffer with sound goes to the device.
  ElapsedTimer& LastAudio() { return m_LastAudio; }
  // Room audio and announcement markers to play, in order.
  MsgQueue<SoundPacket>& Packets() { return m_Packets; }
  // Sounds to mix over what plays, from the next buffer on.
  MsgQueue<MixInSound>& Waves() { return m_Waves; }
  const MixInSound* CurrentWave() const { return m_CurrentWave.get(); }
  bool Closed() const { return m_Closed; }
  bool Stopping() const { return m_Stopping; }
  // Clearing it cancels a stop that has not closed the device yet.
  void SetStopping(bool stopping) { m_Stopping = stopping; }
  // When the device has closed, open the input.
  bool HandOver() const { return m_HandOver; }
  void SetHandOver(bool handOver) { m_HandOver = handOver; }
  // Close and reopen the input once everything queued has played.
  bool ReturnToInput() const { return m_ReturnToInput; }
  void SetReturnToInput(bool value) { m_ReturnToInput = value; }
  int32_t FillerRun() const { return m_FillerRun; }
  int32_t LastPeak() const { return m_LastPeak; }
  int32_t Queued() const { return m_Queued; }
  int Rate() const { return m_Rate; }
  int BufferSamples() const { return m_BufferSamples; }
  // The transmit conditioning, made for the device's rate at each open.
  void SetConditioning(const TxConditioningSettings& settings);

 private:
  bool Open();
  void AddSilence();
  // After each buffer: whether nothing but silence played for too long.
  void CheckStarved(bool keyed);
  bool Write(std::vector<int16_t> samples);
  // Sounds are made at 8000 Hz; at another device rate they are resampled
  // once so that they keep their pitch and length.
  std::unique_ptr<MixInSound> AtDeviceRate(std::unique_ptr<MixInSound> wave) const;
  void Report(const std::string& text);

  SoundDevice& m_Device;
  SoundEngineHost& m_Host;
  SoundIn* m_Input = nullptr;

  ElapsedTimer m_LastAudio;
  int m_Rate = 8000;
  int m_BufferSamples = 960;
  int32_t m_Queued = 0;
  bool m_Closed = true;
  bool m_Stopping = false;
  bool m_HandOver = false;
  MsgQueue<SoundPacket> m_Packets;
  MsgQueue<MixInSound> m_Waves;
  int32_t m_FillerRun = 0;
  bool m_ReturnToInput = false;
  int m_AnswerBuffersLeft = 0;  // 0: not waiting for an answer
  int32_t m_LastPeak = 0;
  std::unique_ptr<MixInSound> m_CurrentWave;
  TxConditioningSettings m_ConditioningSettings;
  std::optional<TxConditioning> m_Conditioning;  // while open
  // The keying tone at the device rate, with its own play position.
  MixInSound m_KeyingTone;
  std::set<std::string> m_Reported;
  SoundLossHandler m_OnLost;
  bool m_Retrying = false;
};

// Adds `source` into `target` from the source's play position on, clamping
// each sum to -32767..32767; returns how many samples were mixed.
size_t MixInto(std::vector<int16_t>& target, MixInSound& source, bool repeat);
// `sound` (8000 Hz) resampled to `rate`; `cyclic` treats it as one period
// of a repeating sound.
MixInSound ResampleSound(const MixInSound& sound, int rate, bool cyclic);

}  // namespace olvek
