#include "audio/AudioEngine.h"

#include "core/Trace.h"

namespace olvek {

AudioEngine::AudioEngine(SoundDevice& capture, SoundDevice& playback, DtmfDecoder& dtmf, SoundEngineHost& host)
    : m_Host(host), m_In(capture, dtmf, host, m_Lock), m_Out(playback, host, m_Lock) {
  m_In.SetOutput(&m_Out);
  m_Out.SetInput(&m_In);
  m_In.m_HoldOffTimer = &m_Out.m_LastAudio;
}

void AudioEngine::StartOutput() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  OLVEK_TRACE("StartOutput\n");
  if (m_Out.m_Closed) {
    if (m_In.m_Closed) {
      // A transmitter keyed with no output would send nothing for good.
      if (m_Out.Start()) m_Host.Key();
    } else {
      m_In.m_HandOver = true;
      m_In.Stop();
    }
  } else if (m_Out.m_Stopping) {
    m_Out.m_Stopping = false;
    m_Host.Key();
  }
}

void AudioEngine::StartInput() {
  std::lock_guard<std::recursive_mutex> guard(m_Lock);
  OLVEK_TRACE("StartInput\n");
  if (m_In.m_Closed) {
    if (m_Out.m_Closed) {
      m_Host.Unkey();
      m_In.Start();
    } else {
      m_Out.m_HandOver = true;
      m_Out.Stop();
    }
  } else if (m_In.m_Stopping) {
    m_In.m_Stopping = false;
    m_Host.Unkey();
  }
}

}  // namespace olvek
