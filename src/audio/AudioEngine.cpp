#include "audio/AudioEngine.h"

#include "core/MainThread.h"
#include "core/Trace.h"

namespace olvek {

AudioEngine::AudioEngine(SoundDevice& capture, SoundDevice& playback, DtmfDecoder& dtmf, SoundEngineHost& host,
                         const Clock& clock)
    : m_Host(host), m_In(capture, dtmf, host), m_Out(playback, host, clock) {
  m_In.SetOutput(&m_Out);
  m_Out.SetInput(&m_In);
  m_In.SetHoldOffTimer(&m_Out.LastAudio());
}

void AudioEngine::StartOutput() {
  OLVEK_ASSERT_MAIN_THREAD();
  OLVEK_TRACE("StartOutput\n");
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
  if (m_Out.Closed()) return m_In.HandOver();
  return !m_Out.Stopping() && !m_Out.ReturnToInput();
}

}  // namespace olvek
