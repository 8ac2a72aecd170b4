/*
 * Builds the CAT keyer and the DCD squelch over one CatRig. That rig is requested from
 * context.devices under the key "CAT" with a factory that wires its events to the environment's
 * events. The keyer claims PTT on the rig, and the squelch registers a DCD callback. Each one's
 * Start starts the rig.
 */
#include "rig/Cat.h"

#include "rig/DeviceLoss.h"
#include "rig/RigDevices.h"

namespace olvek {
namespace {

constexpr RigKey kModelKey{"CATMODEL", RigKey::Kind::Number, "2", "Hamlib model (2: rigctld)"};
constexpr RigKey kDeviceKey{"CATDEVICE", RigKey::Kind::Text, "127.0.0.1:4532", "CAT device (host:port for rigctld)"};
constexpr RigKey kSpeedKey{"CATSPEED", RigKey::Kind::Number, "0", "CAT speed (0: the model's)"};

// The settings are read on every call and captured by reference in the factory handed to Shared,
// so they must outlive that call, which they do.
Result<std::shared_ptr<CatRig>> SharedCatRig(RigContext& context) {
  const CatSettings settings{kModelKey.Int(context.settings), kDeviceKey.Text(context.settings),
                             kSpeedKey.Int(context.settings)};
  return context.devices.Shared<CatRig>("CAT", [&]() -> Result<std::shared_ptr<CatRig>> {
    const RigEvents& events = context.environment.events;
    CatRig::Events catEvents;
    // The lambdas copy `events` and `name` by value, so they do not refer to `context` or to this
    // frame once the factory returns.
    catEvents.failed = [events](const std::string& detail) { events.portError("Cannot Open CAT Port", detail); };
    catEvents.log = events.log;
    catEvents.fault = events.keyingFault;
    const std::string name = CatRig::NameOf(settings);
    catEvents.lost = [events, name](const std::string& reason) {
      events.deviceLost(device_kind::kCatLink, name, reason);
    };
    catEvents.back = [events] { events.deviceBack(device_kind::kCatLink); };
    // Made but not started; the rig's thread begins with a part's Start.
    auto rig = std::make_shared<CatRig>(settings, std::move(catEvents));
    events.log("rig keying by CAT, " + rig->Name());
    return rig;
  });
}

}  // namespace

RigKeys CatKeys() { return {kModelKey, kDeviceKey, kSpeedKey}; }

Result<std::unique_ptr<Keyer>> CatKeyer::Make(RigContext& context) {
  auto rig = SharedCatRig(context);
  if (!rig) return rig.Failure();
  // The keyer's constructor calls TakePtt on the shared rig.
  return std::unique_ptr<Keyer>(new CatKeyer(std::move(rig).Value()));
}

CatDcdSquelch::CatDcdSquelch(std::shared_ptr<CatRig> rig, std::function<void(bool open)> report) : m_Rig(std::move(rig)) {
  // The CAT thread's own, for as long as it runs: the keyer may hold the
  // link a little longer than this object lives.
  auto state = std::make_shared<SquelchState>(std::move(report));
  m_Rig->SenseDcd([state](bool open) { state->Set(open); });
}

Result<std::unique_ptr<SquelchSource>> CatDcdSquelch::Make(RigContext& context) {
  auto rig = SharedCatRig(context);
  if (!rig) return rig.Failure();
  // The environment's squelch event receives the DCD state, called on the CAT thread.
  return std::unique_ptr<SquelchSource>(new CatDcdSquelch(std::move(rig).Value(), context.environment.events.squelch));
}

}  // namespace olvek
