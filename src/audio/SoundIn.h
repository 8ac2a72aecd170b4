// Captures the receiver's audio in 120 ms packets, applies the transmit
// gate and queues what goes to the room for the sender thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "audio/DtmfDecoder.h"
#include "audio/SoundDevice.h"
#include "audio/SoundEngineHost.h"
#include "audio/SoundPacket.h"
#include "core/ElapsedTimer.h"
#include "core/MsgQueue.h"

namespace olvek {

class SoundOut;

// The rates tried, in order, when a device is opened.
inline constexpr int kDeviceRates[] = {8000, 11025, 22050};

class SoundIn : public SoundDeviceListener {
 public:
  SoundIn(SoundDevice& device, DtmfDecoder& dtmf, SoundEngineHost& host, std::recursive_mutex& switchLock);
  ~SoundIn() override;
  void SetOutput(SoundOut* output) { m_Output = output; }

  // Opens the device and begins capturing; failures are reported to the host.
  void Start();
  // Buffers are no longer renewed; the device closes when the last returns.
  void Stop();
  void OnData(std::unique_ptr<SoundBuffer> buffer);
  // Runs under the switch lock.
  void OnClose();

  void OnBufferDone(std::unique_ptr<SoundBuffer> buffer) override { OnData(std::move(buffer)); }
  void OnDeviceClosed() override;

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
  DtmfLevels m_DtmfLevels{};
  bool m_Stopping = false;
  int m_Rate = 8000;
  int m_BufferSamples = 960;

 private:
  bool OpenAt(int rate);
  void AddBuffer();
  void Report(const std::string& text);

  SoundDevice& m_Device;
  DtmfDecoder& m_Dtmf;
  SoundEngineHost& m_Host;
  std::recursive_mutex& m_SwitchLock;
  SoundOut* m_Output = nullptr;
  // Each device error reaches the operator once until a start succeeds.
  std::set<std::string> m_Reported;
};

}  // namespace olvek
