#include "rig/Rig.h"

#include "core/MainThread.h"
#include "rig/DeviceLoss.h"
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
  OrNothing(m_Environment.events.keyingFault);
  m_PartsEnvironment = m_Environment;
  RigEvents& events = m_PartsEnvironment.events;
  // What the parts report reaches the gateway while the rig is open; a
  // closing rig's parts (on their way out on another thread) are not heard.
  const auto whileOpen = [this]<typename... Args>(std::function<void(Args...)> event) {
    return OnMainThreadOf(&m_Context, std::function<void(Args...)>([this, event](Args... args) {
                            if (!m_Closing) event(args...);
                          }));
  };
  events.squelch = whileOpen(std::function<void(bool)>([this](bool open) { SquelchChanged(open); }));
  events.portError = whileOpen(std::function<void(const std::string&, const std::string&)>(
      [this](const std::string& message, const std::string& detail) {
        if (!m_Reopening) m_Environment.events.portError(message, detail);
      }));
  events.log = whileOpen(events.log);
  // Always posted: the part that tells of its loss is still at work, and
  // the rig lets it go.
  events.deviceLost = [this](const std::string& kind, const std::string& device, const std::string& reason) {
    QMetaObject::invokeMethod(
        &m_Context,
        [this, kind, device, reason] {
          if (!m_Closing) PartLost(kind, device, reason);
        },
        Qt::QueuedConnection);
  };
  events.deviceBack = whileOpen(events.deviceBack);
  events.keyingFault = whileOpen(events.keyingFault);
  m_UnkeyRetry.setInterval(keying_log::kRetryMs);
  QObject::connect(&m_UnkeyRetry, &QTimer::timeout, &m_Context, [this] { TryUnkey(); });
  m_Reopen.setInterval(kReopenMs);
  QObject::connect(&m_Reopen, &QTimer::timeout, &m_Context, [this] { ReopenLost(); });
  m_IdleCheck.setInterval(kIdleCheckMs);
  QObject::connect(&m_IdleCheck, &QTimer::timeout, &m_Context, [this] { CheckDevices(); });
}

Rig::~Rig() { Close(); }

void Rig::Run(std::unique_ptr<Keyer> keyer, int squelchLine, std::unique_ptr<SquelchSource> squelch,
              RigPartsMaker remake) {
  m_SquelchLine = squelchLine;
  m_Keyer = std::move(keyer);
  m_Squelch = std::move(squelch);
  m_HadKeyer = m_Keyer != nullptr;
  m_KeyerSensesSquelch = m_Keyer && m_Keyer->SensesSquelch();
  m_HadSquelch = m_Squelch != nullptr;
  m_Remake = std::move(remake);
  HearKeyer();
  if (m_Keyer) m_Keyer->Start();
  if (m_Squelch) m_Squelch->Start();
  Unkey();
  if (m_Keyer) m_IdleCheck.start();
}

std::optional<ToneSettings> Rig::KeyingTone() const { return m_Keyer ? m_Keyer->Tone() : std::nullopt; }

std::string Rig::KeyingDevice() const { return m_Keyer ? m_Keyer->Device() : std::string(); }

void Rig::SetHarkelSquelchLevel(int level) {
  if (m_Keyer) m_Keyer->SetSquelchLevel(level);
}

void Rig::CheckSquelchLine() {
  if (m_Squelch) m_Squelch->Check();
}

void Rig::CheckDevices() {
  if (m_Keyer) m_Keyer->CheckPresent();
}

void Rig::Close() {
  m_Reopen.stop();
  m_IdleCheck.stop();
  m_UnkeyRetry.stop();
  m_Squelch.reset();
  if (!m_Keyer) return;
  // The last attempt; no retry follows it.
  const Status last = m_Keyer->Close();
  const std::string device = m_Keyer->Device();
  m_Keyer.reset();  // the hardware goes with it
  Closed(last, device);
}

void Rig::Close(BackgroundWorker& closer, std::function<void()> closed) {
  m_Closing = true;
  m_Reopen.stop();
  m_IdleCheck.stop();
  m_UnkeyRetry.stop();
  struct Parts {
    std::unique_ptr<Keyer> keyer;
    std::unique_ptr<SquelchSource> squelch;
    std::optional<Status> last;  // the keyer's last unkey
  };
  auto parts = std::make_shared<Parts>();
  parts->keyer = std::move(m_Keyer);
  parts->squelch = std::move(m_Squelch);
  const std::string device = parts->keyer ? parts->keyer->Device() : std::string();
  if (parts->squelch) parts->squelch->LeaveMainThread(closer.Thread());
  if (parts->keyer) parts->keyer->LeaveMainThread(closer.Thread());
  closer.Run(
      [parts] {
        // In the order of a close on the main thread: the squelch first.
        parts->squelch.reset();
        if (!parts->keyer) return;
        parts->last = parts->keyer->Close();
        parts->keyer.reset();
      },
      [this, parts, device, closed = std::move(closed)] {
        if (parts->last) Closed(*parts->last, device);
        if (closed) closed();
      });
}

void Rig::Closed(const Status& last, const std::string& device) {
  m_Environment.events.keyingFault(last ? std::string() : keying_log::Fault(false, device, last.Reason()));
  if (last) {
    if (m_UnkeyFailures > 0) m_Environment.events.log(keying_log::SetAfter(false, device, m_UnkeyFailures + 1));
    m_UnkeyFailures = 0;
    return;
  }
  m_Environment.events.log(keying_log::CannotUnkeyBeforeClosing(device, last.Reason()));
  ++m_UnkeyFailures;
}

void Rig::Key() {
  m_WantKeyed = true;
  // Keying again ends the wait for an unkey.
  m_UnkeyRetry.stop();
  m_UnkeyFailures = 0;
  if (!m_Keyer) return;
  const Status result = m_Keyer->Key();
  if (!m_KeyerAnswersLater) KeyDone(result);
}

void Rig::KeyDone(const Status& result) {
  if (!m_Keyer) return;
  if (!result) m_Environment.events.log(keying_log::CannotSet(true, m_Keyer->Device(), result.Reason(), false));
  m_Environment.events.keyingFault(result ? std::string() : keying_log::Fault(true, m_Keyer->Device(), result.Reason()));
}

void Rig::Unkey() {
  m_WantKeyed = false;
  TryUnkey();
}

void Rig::HearKeyer() {
  const int generation = ++m_KeyerGeneration;
  m_KeyerAnswersLater =
      m_Keyer && m_Keyer->AnswersLater(OnMainThreadOf(
                     &m_Context, std::function<void(bool, const Status&)>(
                                     [this, generation](bool keyed, const Status& result) {
                                       if (m_Closing || generation != m_KeyerGeneration) return;
                                       if (keyed)
                                         KeyDone(result);
                                       else
                                         UnkeyDone(result);
                                     })));
}

void Rig::SquelchChanged(bool open) {
  // A source on its way out may still report what it saw before the loss.
  if (m_Lost && open) return;
  m_SquelchOpen = open;
  m_Environment.events.squelch(open);
}

void Rig::PartLost(const std::string& kind, const std::string& device, const std::string& reason) {
  if (kind == device_kind::kCatLink) {  // its thread reopens it
    m_Environment.events.deviceLost(kind, device, reason);
    return;
  }
  if (m_Lost) return;  // the rest went with it
  m_Lost = kind;
  m_UnkeyRetry.stop();
  m_IdleCheck.stop();
  m_UnkeyFailures = 0;
  m_Squelch.reset();
  // Whatever can still be unkeyed is; the rest went with the device.
  if (m_Keyer) (void)m_Keyer->Close();
  m_Keyer.reset();
  m_Environment.events.keyingFault({});  // the loss is what the faces show now
  m_Environment.events.deviceLost(kind, device, reason);
  if (m_SquelchOpen) {
    m_SquelchOpen = false;
    m_Environment.events.squelch(false);
  }
  if (m_Remake) m_Reopen.start();
}

void Rig::ReopenLost() {
  if (!m_Lost || !m_Remake) return;
  m_Reopening = true;
  RigParts parts = m_Remake(m_PartsEnvironment);
  m_Reopening = false;
  if ((m_HadKeyer && !parts.keyer) || (m_HadSquelch && !parts.squelch)) {
    if (parts.keyer) (void)parts.keyer->Close();
    return;  // quietly again at the next step
  }
  const std::string kind = *m_Lost;
  m_Lost.reset();
  m_Reopen.stop();
  m_Keyer = std::move(parts.keyer);
  m_Squelch = std::move(parts.squelch);
  HearKeyer();
  if (m_Keyer) m_Keyer->Start();
  if (m_Squelch) m_Squelch->Start();
  // As at the start: the unkeyed level first, then what is wanted now.
  TryUnkey();
  if (m_WantKeyed) Key();
  if (m_Keyer) m_IdleCheck.start();
  m_Environment.events.deviceBack(kind);
}

void Rig::TryUnkey() {
  if (!m_Keyer) return;
  const Status result = m_Keyer->Unkey();
  if (!m_KeyerAnswersLater) UnkeyDone(result);
}

void Rig::UnkeyDone(const Status& result) {
  if (!m_Keyer) return;
  m_Environment.events.keyingFault(result ? std::string() : keying_log::Fault(false, m_Keyer->Device(), result.Reason()));
  if (result) {
    if (m_UnkeyFailures > 0)
      m_Environment.events.log(keying_log::SetAfter(false, m_Keyer->Device(), m_UnkeyFailures + 1));
    m_UnkeyFailures = 0;
    m_UnkeyRetry.stop();
    return;
  }
  // Heard late, after a key that ended the wait for it: trying it again
  // would unkey what is wanted keyed now.
  if (m_WantKeyed && m_KeyerAnswersLater) {
    m_Environment.events.log(keying_log::CannotSet(false, m_Keyer->Device(), result.Reason(), false));
    return;
  }
  if (m_UnkeyFailures++ == 0) {
    m_Environment.events.log(keying_log::CannotSet(false, m_Keyer->Device(), result.Reason(), true));
    m_UnkeyRetry.start();
  }
}

}  // namespace olvek
