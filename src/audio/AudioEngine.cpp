#include "audio/AudioEngine.h"

#include "core/MainThread.h"
#include "core/Trace.h"

namespace olvek {

AudioEngine::AudioEngine(SoundDevice& capture, SoundDevice& playback, DtmfDecoder& dtmf, SoundEngineHost& host,
                         const Clock& clock)
    : m_Host(host), m_In(capture, dtmf, host), m_Out(playback, host, clock), m_SinceAttempt(clock) {
  m_In.SetOutput(&m_Out);
  m_Out.SetInput(&m_In);
  m_In.SetHoldOffTimer(&m_Out.LastAudio());
  auto lost = [this](const std::string& device, const std::string& reason) { Lost(device, reason); };
  m_In.SetLossHandler(lost);
  m_Out.SetLossHandler(lost);
}

void AudioEngine::Lost(const std::string& device, const std::string& reason) {
  OLVEK_ASSERT_MAIN_THREAD();
  if (m_Away) {
    m_LastFailure = reason;  // a reopen that failed
    return;
  }
  m_Away = true;
  m_In.Abandon();
  m_Out.Abandon();
  m_Host.Unkey();
  m_In.SetRetrying(true);
  m_Out.SetRetrying(true);
  m_FailedRetries = 0;
  m_SinceAttempt.Reset();
  m_Host.SoundDeviceLost(device, reason);
}

void AudioEngine::Retry() {
  OLVEK_ASSERT_MAIN_THREAD();
  if (!m_Away) return;
  m_SinceAttempt.Reset();
  m_LastFailure.clear();
  m_In.Start();
  if (!m_In.Closed()) {
    m_Away = false;
    m_In.SetRetrying(false);
    m_Out.SetRetrying(false);
    m_Host.SoundDeviceBack();
    return;
  }
  // The loss was logged; of the attempts only the first says why it failed.
  if (++m_FailedRetries == 1)
    m_Host.Log("sound device: reopening failed (" + m_LastFailure + "); trying again every 2 s");
}

void AudioEngine::RetryIfDue() {
  if (m_Away && m_SinceAttempt.Elapsed() >= kRetryIntervalMs) Retry();
}

void AudioEngine::StartOutput() {
  OLVEK_ASSERT_MAIN_THREAD();
  OLVEK_TRACE("StartOutput\n");
  if (m_Away) return;  // nothing to play on, nor to key for
  if (m_Out.Closed()) {
    if (m_In.Closed()) {
      // A transmitter keyed with no output would send nothing for good,
      // and a card left closed would hear nothing.
      if (m_Out.Start())
        m_Host.Key();
      else
        m_In.Start();
    } else {
      m_In.SetHandOver(true);
      m_In.Stop();
    }
  } else if (m_Out.Stopping()) {
    m_Out.SetStopping(false);
    m_Host.Key();
  }
}

void AudioEngine::StartInput() {
  OLVEK_ASSERT_MAIN_THREAD();
  OLVEK_TRACE("StartInput\n");
  if (m_Away) return;  // the retries reopen the input
  if (m_In.Closed()) {
    if (m_Out.Closed()) {
      m_Host.Unkey();
      m_In.Start();
    } else {
      m_Out.SetHandOver(true);
      m_Out.Stop();
    }
  } else if (m_In.Stopping()) {
    m_In.SetStopping(false);
    m_Host.Unkey();
  }
}

bool AudioEngine::OutputContinues() {
  OLVEK_ASSERT_MAIN_THREAD();
  if (m_Away) return false;
  if (m_Out.Closed()) return m_In.HandOver();
  return !m_Out.Stopping() && !m_Out.ReturnToInput();
}

}  // namespace olvek
