#include "rig/CatRig.h"

#include <poll.h>

#include <clocale>
#include <optional>

#include <hamlib/rig.h>

namespace olvek {

CatRig::CatRig(CatSettings settings, Events events) : m_Settings(std::move(settings)), m_Events(std::move(events)) {}

CatRig::~CatRig() { Stop(); }

void CatRig::Start() {
  // Hamlib keeps the name of the numeric locale while it switches to "C"
  // and back; the switch frees that name unless the locale already is "C",
  // and Hamlib then restores a freed string. With "C" from the start (the
  // gateway formats no numbers by locale) the name is glibc's own constant.
  std::setlocale(LC_NUMERIC, "C");
  if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
}

void CatRig::Stop() {
  m_Stop.Raise();
  if (m_Thread.joinable()) m_Thread.join();
}

void CatRig::SetKeyed(bool keyed) { m_Keyed = keyed; }

void CatRig::Run() {
  rig_set_debug(RIG_DEBUG_NONE);
  RIG* rig = rig_init(static_cast<rig_model_t>(m_Settings.model));
  if (!rig) {
    m_Events.failed("unknown Hamlib rig model " + std::to_string(m_Settings.model));
    return;
  }
  if (!m_Settings.device.empty()) rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), m_Settings.device.c_str());
  if (m_Settings.speed > 0)
    rig_set_conf(rig, rig_token_lookup(rig, "serial_speed"), std::to_string(m_Settings.speed).c_str());
  const int opened = rig_open(rig);
  if (opened != RIG_OK) {
    m_Events.failed(m_Settings.device + ": " + rigerror(opened));
    rig_cleanup(rig);
    return;
  }
  std::optional<bool> applied;  // none yet: the first pass sets it, unkeyed or keyed
  bool open = false;
  while (!m_Stop.IsRaised()) {
    const bool keyed = m_Keyed;
    if (applied != keyed) {
      rig_set_ptt(rig, RIG_VFO_CURR, keyed ? RIG_PTT_ON : RIG_PTT_OFF);
      applied = keyed;
    }
    if (m_Settings.squelchFromDcd && !keyed) {
      dcd_t dcd = RIG_DCD_OFF;
      if (rig_get_dcd(rig, RIG_VFO_CURR, &dcd) == RIG_OK && (dcd == RIG_DCD_ON) != open) {
        open = dcd == RIG_DCD_ON;
        m_Events.squelch(open);
      }
    }
    pollfd pfd{m_Stop.WakeFd(), POLLIN, 0};
    ::poll(&pfd, 1, kPollMs);
  }
  rig_set_ptt(rig, RIG_VFO_CURR, RIG_PTT_OFF);
  rig_close(rig);
  rig_cleanup(rig);
}

}  // namespace olvek
