#include "rig/Rig.h"

#include "core/MainThread.h"
#include "rig/KeyingLog.h"

namespace olvek {
namespace {

// `event` as the parts may call it: at once on the main thread, posted to
// it from any other.
template <typename... Args>
std::function<void(Args...)> OnMainThreadOf(QObject* context, std::function<void(Args...)> event) {
  return [context, event](Args... args) {
    if (OnMainThread())
      event(args...);
    else
      QMetaObject::invokeMethod(context, [event, args...] { event(args...); }, Qt::QueuedConnection);
  };
}

template <typename... Args>
void OrNothing(std::function<void(Args...)>& event) {
  if (!event) event = [](Args...) {};
}

}  // namespace

Rig::Rig(RigEnvironment environment) : m_Environment(std::move(environment)) {
  OrNothing(m_Environment.events.squelch);
  OrNothing(m_Environment.events.portError);
  OrNothing(m_Environment.events.log);
  OrNothing(m_Environment.events.deviceLost);
  OrNothing(m_Environment.events.deviceBack);
  m_PartsEnvironment = m_Environment;
  RigEvents& events = m_PartsEnvironment.events;
  events.squelch = OnMainThreadOf(&m_Context, events.squelch);
  events.portError = OnMainThreadOf(&m_Context, events.portError);
  events.log = OnMainThreadOf(&m_Context, events.log);
  events.deviceLost = OnMainThreadOf(&m_Context, events.deviceLost);
  events.deviceBack = OnMainThreadOf(&m_Context, events.deviceBack);
  m_UnkeyRetry.setInterval(keying_log::kRetryMs);
  QObject::connect(&m_UnkeyRetry, &QTimer::timeout, &m_Context, [this] { TryUnkey(); });
}

Rig::~Rig() { Close(); }

void Rig::Run(std::unique_ptr<Keyer> keyer, int squelchLine, std::unique_ptr<SquelchSource> squelch) {
  m_SquelchLine = squelchLine;
  m_Keyer = std::move(keyer);
  m_Squelch = std::move(squelch);
  if (m_Keyer) m_Keyer->Start();
  if (m_Squelch) m_Squelch->Start();
  Unkey();
}

std::optional<ToneSettings> Rig::KeyingTone() const { return m_Keyer ? m_Keyer->Tone() : std::nullopt; }

std::string Rig::KeyingDevice() const { return m_Keyer ? m_Keyer->Device() : std::string(); }

void Rig::SetHarkelSquelchLevel(int level) {
  if (m_Keyer) m_Keyer->SetSquelchLevel(level);
}

void Rig::CheckSquelchLine() {
  if (m_Squelch) m_Squelch->Check();
}

void Rig::Close() {
  m_UnkeyRetry.stop();
  m_Squelch.reset();
  if (!m_Keyer) return;
  // The last attempt; no retry follows it.
  const Status last = m_Keyer->Close();
  const std::string device = m_Keyer->Device();
  m_Keyer.reset();  // the hardware goes with it
  if (last) {
    if (m_UnkeyFailures > 0) m_Environment.events.log(keying_log::SetAfter(false, device, m_UnkeyFailures + 1));
    m_UnkeyFailures = 0;
    return;
  }
  m_Environment.events.log(keying_log::CannotUnkeyBeforeClosing(device, last.Reason()));
  ++m_UnkeyFailures;
}

void Rig::Key() {
  // Keying again ends the wait for an unkey.
  m_UnkeyRetry.stop();
  m_UnkeyFailures = 0;
  if (!m_Keyer) return;
  const Status result = m_Keyer->Key();
  if (!result) m_Environment.events.log(keying_log::CannotSet(true, m_Keyer->Device(), result.Reason(), false));
}

void Rig::Unkey() { TryUnkey(); }

void Rig::TryUnkey() {
  if (!m_Keyer) return;
  const Status result = m_Keyer->Unkey();
  if (result) {
    if (m_UnkeyFailures > 0)
      m_Environment.events.log(keying_log::SetAfter(false, m_Keyer->Device(), m_UnkeyFailures + 1));
    m_UnkeyFailures = 0;
    m_UnkeyRetry.stop();
    return;
  }
  if (m_UnkeyFailures++ == 0) {
    m_Environment.events.log(keying_log::CannotSet(false, m_Keyer->Device(), result.Reason(), true));
    m_UnkeyRetry.start();
  }
}

}  // namespace olvek
