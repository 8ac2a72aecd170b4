// Captures the receiver's audio in 120 ms packets, applies the transmit
// gate and queues what goes to the room for the sender thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "audio/Conditioning.h"
#include "audio/DtmfDecoder.h"
#include "audio/SoundDevice.h"
#include "audio/SoundEngineHost.h"
#include "audio/SoundPacket.h"
#include "core/AudioTap.h"
#include "core/ElapsedTimer.h"
#include "core/MsgQueue.h"

namespace olvek {

class SoundOut;

// The rates tried, in order, when a device is opened.
inline constexpr int kDeviceRates[] = {8000, 11025, 22050};
// Captured packets waiting for a server that does not take them, at most
// (about five seconds); older ones are dropped.
inline constexpr size_t kMaxOutgoingPackets = 42;

class SoundIn : public SoundDeviceListener {
 public:
  SoundIn(SoundDevice& device, DtmfDecoder& dtmf, SoundEngineHost& host);
  ~SoundIn() override;
  void SetOutput(SoundOut* output) { m_Output = output; }

  // Opens the device and begins capturing; failures are reported to the host.
  void Start();
  // Buffers are no longer renewed; the device closes when the last returns.
  void Stop();
  void OnData(std::unique_ptr<SoundBuffer> buffer);
  // The device has closed (on the main thread, as all of this class).
  void OnClose();

  void OnBufferDone(std::unique_ptr<SoundBuffer> buffer) override { OnData(std::move(buffer)); }
  void OnDeviceClosed() override;
  void OnDeviceLost(const std::string& reason) override;

  // Told, with the device's name and the reason, when the device goes away
  // or a start fails.
  void SetLossHandler(SoundLossHandler handler) { m_OnLost = std::move(handler); }
  // While the device is being reopened its failures reach no operator.
  void SetRetrying(bool retrying) { m_Retrying = retrying; }
  // Closed at once, with nothing captured or queued kept and no hand-over.
  void Abandon();

  // The samples captured go to the room from here (the sender takes them).
  MsgQueue<SoundPacket>& Packets() { return m_Packets; }
  bool Closed() const { return m_Closed; }
  bool Stopping() const { return m_Stopping; }
  // Clearing it cancels a stop that has not closed the device yet.
  void SetStopping(bool stopping) { m_Stopping = stopping; }
  // When the device has closed, open the output (and key).
  bool HandOver() const { return m_HandOver; }
  void SetHandOver(bool handOver) { m_HandOver = handOver; }

  // The send flag: push-to-talk held or squelch open.
  bool CarrierOpen() const { return m_CarrierOpen; }
  void SetCarrierOpen(bool open) { m_CarrierOpen = open; }
  // The VOX check box ("Mute" when a squelch line is used).
  bool VoxEnabled() const { return m_VoxEnabled; }
  void SetVoxEnabled(bool enabled) { m_VoxEnabled = enabled; }
  int32_t VoxLevel() const { return m_VoxLevel; }
  void SetVoxLevel(int32_t level) { m_VoxLevel = level; }
  int32_t SilenceLevel() const { return m_SilenceLevel; }
  void SetSilenceLevel(int32_t level) { m_SilenceLevel = level; }
  // The threshold in force now.
  int32_t Threshold() const { return m_Threshold; }
  // Capture is muted while `timer` (the output's last audio) is below `ms`.
  const ElapsedTimer* HoldOffTimer() const { return m_HoldOffTimer; }
  void SetHoldOffTimer(const ElapsedTimer* timer) { m_HoldOffTimer = timer; }
  uint32_t HoldOffMs() const { return m_HoldOffMs; }
  void SetHoldOffMs(uint32_t ms) { m_HoldOffMs = ms; }
  void SetDtmfGains(const DtmfGains& gains) { m_DtmfGains = gains; }
  const DtmfLevels& Levels() const { return m_DtmfLevels; }
  int32_t LastPeak() const { return m_LastPeak; }
  int Rate() const { return m_Rate; }
  // The receive conditioning (its filters start afresh when the settings
  // change).
  void SetConditioning(const RxConditioningSettings& settings);
  RxConditioning& Conditioning() { return m_Conditioning; }
  // Every whole packet captured, at 8000 Hz and before the conditioning.
  AudioTap& Tap() { return m_Tap; }
  int Queued() const { return m_Queued; }

 private:
  void AddBuffer();
  void Report(const std::string& text);
  // A start that failed: the operator's text once, and the loss handler.
  // `why` is what the device said, where it said anything.
  void StartFailed(const std::string& text, bool toOperator = true, const std::string& why = {});

  SoundDevice& m_Device;
  DtmfDecoder& m_Dtmf;
  SoundEngineHost& m_Host;
  SoundOut* m_Output = nullptr;

  bool m_HandOver = false;
  int32_t m_Threshold = 0;
  int32_t m_VoxLevel = 0;
  int32_t m_SilentRun = 0;
  const ElapsedTimer* m_HoldOffTimer = nullptr;
  uint32_t m_HoldOffMs = 0;
  bool m_CarrierOpen = false;
  int32_t m_LastPeak = 0;
  bool m_VoxEnabled = true;
  int32_t m_SilenceLevel = 1280;
  int32_t m_Queued = 0;
  bool m_Closed = true;
  MsgQueue<SoundPacket> m_Packets;
  DtmfGains m_DtmfGains{};
  RxConditioning m_Conditioning;
  AudioTap m_Tap;
  DtmfLevels m_DtmfLevels{};
  bool m_Stopping = false;
  int m_Rate = 8000;
  int m_BufferSamples = 960;
  // Each device error reaches the operator once until a start succeeds.
  std::set<std::string> m_Reported;
  bool m_DroppingOutgoing = false;  // said once per overflow
  SoundLossHandler m_OnLost;
  bool m_Retrying = false;
  bool m_OpenedBefore = false;  // the card has captured in this run
};

}  // namespace olvek
