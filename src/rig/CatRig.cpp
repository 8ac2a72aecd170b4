#include "rig/CatRig.h"

#include <poll.h>

#include <cstdlib>
#include <optional>

#include <hamlib/rig.h>

#include "core/ElapsedTimer.h"
#include "rig/DeviceLoss.h"
#include "rig/KeyingLog.h"
#include "rig/SquelchSource.h"

namespace olvek {
namespace {

// Hamlib's hard errors (I/O, time-outs, protocol) put the link itself in
// doubt; the soft ones are the rig's own answer.
bool LinkInDoubt(int code) {
  const int error = std::abs(code);
  return error != RIG_OK && !RIG_IS_SOFT_ERRCODE(error);
}

// Hamlib's own words for an error code; rigerror() would put its recent
// debug lines in front of them.
std::string ErrorText(int code) {
  std::string text = rigerror2(code);
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// One Hamlib rig, opened again after the link was lost.
class CatLink {
 public:
  explicit CatLink(RIG* rig) : m_Rig(rig) {}
  ~CatLink() {
    Close();
    rig_cleanup(m_Rig);
  }
  CatLink(const CatLink&) = delete;
  CatLink& operator=(const CatLink&) = delete;

  int Open() {
    const int opened = rig_open(m_Rig);
    m_Open = opened == RIG_OK;
    // Hamlib answers a PTT query from what it last set for a while; a read
    // back must come from the rig.
    if (m_Open) rig_set_cache_timeout_ms(m_Rig, HAMLIB_CACHE_PTT, 0);
    return opened;
  }
  void Close() {
    if (m_Open) rig_close(m_Rig);
    m_Open = false;
  }
  bool IsOpen() const { return m_Open; }
  RIG* Get() const { return m_Rig; }

  // Sets the PTT and, where the rig can report it, reads it back: a change
  // counts only when the rig confirms it. A lost link is reopened first.
  Status SetPtt(bool keyed) {
    if (!m_Open) {
      const int opened = Open();
      if (opened != RIG_OK) return Status::Failed(ErrorText(opened));
    }
    int code = rig_set_ptt(m_Rig, RIG_VFO_CURR, keyed ? RIG_PTT_ON : RIG_PTT_OFF);
    // Without get_ptt Hamlib reports what it last set, which proves nothing.
    if (code == RIG_OK && m_Rig->caps->get_ptt) {
      ptt_t ptt = RIG_PTT_OFF;
      code = rig_get_ptt(m_Rig, RIG_VFO_CURR, &ptt);
      if (code == -RIG_ENIMPL || code == -RIG_ENAVAIL) return Status::Done();
      if (code == RIG_OK && (ptt != RIG_PTT_OFF) != keyed)
        return Status::Failed(std::string("the rig still reports PTT ") + (keyed ? "off" : "on"));
    }
    if (code == RIG_OK) return Status::Done();
    if (LinkInDoubt(code)) Close();
    return Status::Failed(ErrorText(code));
  }

 private:
  RIG* m_Rig;
  bool m_Open = false;
};

}  // namespace

CatRig::CatRig(CatSettings settings, Events events) : m_Settings(std::move(settings)), m_Events(std::move(events)) {
  if (!m_Events.log) m_Events.log = [](const std::string&) {};
  if (!m_Events.lost) m_Events.lost = [](const std::string&) {};
  if (!m_Events.back) m_Events.back = [] {};
  if (!m_Events.fault) m_Events.fault = [](const std::string&) {};
}

CatRig::~CatRig() { (void)Stop(); }

void CatRig::Start() {
  if (!m_Thread.joinable()) m_Thread = std::thread([this] { Run(); });
}

Status CatRig::Stop() {
  m_Stop.Raise();
  if (m_Thread.joinable()) m_Thread.join();
  return m_LastUnkey.value_or(Status::Done());
}

void CatRig::SetKeyed(bool keyed) { m_Keyed = keyed; }

std::string CatRig::NameOf(const CatSettings& settings) {
  return "Hamlib model " + std::to_string(settings.model) + " on " + settings.device;
}

void CatRig::Run() {
  rig_set_debug(RIG_DEBUG_NONE);
  RIG* rig = rig_init(static_cast<rig_model_t>(m_Settings.model));
  if (!rig) {
    const std::string detail = "unknown Hamlib rig model " + std::to_string(m_Settings.model);
    m_Events.failed(detail);
    m_LastUnkey = Status::Failed(detail);
    return;
  }
  if (!m_Settings.device.empty()) rig_set_conf(rig, rig_token_lookup(rig, "rig_pathname"), m_Settings.device.c_str());
  if (m_Settings.speed > 0)
    rig_set_conf(rig, rig_token_lookup(rig, "serial_speed"), std::to_string(m_Settings.speed).c_str());
  CatLink link(rig);
  const int opened = link.Open();
  if (opened != RIG_OK) {
    m_Events.failed(m_Settings.device + ": " + ErrorText(opened));
    m_LastUnkey = Status::Failed(ErrorText(opened));
    return;
  }
  std::optional<bool> applied;  // none: not known to be either (at first, or after a failure)
  std::optional<bool> failing;  // the state whose last attempt failed
  int failures = 0;
  ElapsedTimer sinceFailure;
  bool lost = false;
  ElapsedTimer sinceReopen;
  ElapsedTimer sinceCheck;
  const auto lose = [&](const std::string& reason) {
    link.Close();
    lost = true;
    sinceReopen.Reset();
    applied.reset();
    if (m_Dcd) m_Dcd(false);
    m_Events.lost(reason);
  };
  while (!m_Stop.IsRaised()) {
    const bool keyed = m_Keyed;
    if (lost && sinceReopen.Elapsed() >= static_cast<uint32_t>(kReopenMs)) {
      sinceReopen.Reset();
      if (link.Open() == RIG_OK) {
        lost = false;
        m_Events.back();
      }
    }
    // A change the rig has not taken is tried again after a pause; a new
    // change (a Key while an unkey is failing) goes out at once. While the
    // link is away only the wanted state is kept.
    if (!lost && m_TakesPtt && applied != keyed &&
        (failing != keyed || sinceFailure.Elapsed() >= keying_log::kRetryMs)) {
      const Status result = link.SetPtt(keyed);
      if (result.Ok()) {
        if (failing) {
          m_Events.fault({});
          if (failing == keyed) m_Events.log(keying_log::SetAfter(keyed, Name(), failures + 1));
        }
        applied = keyed;
        failing.reset();
        failures = 0;
      } else {
        // Logged as any failed change, and counted until it is done after
        // the link is back.
        applied.reset();
        if (failing != keyed) {
          m_Events.fault(keying_log::Fault(keyed, Name(), result.Reason()));
          m_Events.log(keying_log::CannotSet(keyed, Name(), result.Reason(), true));
          failures = 0;
        }
        failing = keyed;
        ++failures;
        sinceFailure.Reset();
        if (!link.IsOpen()) lose(result.Reason());
      }
    }
    // An idle link with no squelch to read is asked for its PTT now and
    // then, so that one that went away is found, and reopened, before the
    // next transmission needs it.
    if (!m_Dcd && m_TakesPtt && !lost && applied == keyed && rig->caps->get_ptt &&
        sinceCheck.Elapsed() >= static_cast<uint32_t>(kIdleCheckMs)) {
      sinceCheck.Reset();
      ptt_t ptt = RIG_PTT_OFF;
      const int code = rig_get_ptt(rig, RIG_VFO_CURR, &ptt);
      if (code != RIG_OK && LinkInDoubt(code)) lose(ErrorText(code));
    }
    if (m_Dcd && !keyed && !lost) {
      dcd_t dcd = RIG_DCD_OFF;
      const int code = rig_get_dcd(rig, RIG_VFO_CURR, &dcd);
      if (code == RIG_OK)
        m_Dcd(dcd == RIG_DCD_ON);
      else if (LinkInDoubt(code))
        lose(ErrorText(code));
    }
    pollfd pfd{m_Stop.WakeFd(), POLLIN, 0};
    ::poll(&pfd, 1, kSquelchCheckMs);
  }
  if (!m_TakesPtt) return;
  // The last word to the rig is always "unkeyed"; over a new connection
  // once more if this one has just been lost.
  const bool wasOpen = link.IsOpen();
  Status last = link.SetPtt(false);
  if (!last.Ok() && wasOpen && !link.IsOpen()) last = link.SetPtt(false);
  m_LastUnkey = std::move(last);
}

}  // namespace olvek
