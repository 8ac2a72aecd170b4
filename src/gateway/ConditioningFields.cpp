#include "gateway/ConditioningFields.h"

#include "core/SettingsSection.h"

namespace olvek {
namespace {

ConditioningField Switch(const char* name, bool on) { return {name, on, on ? "on" : "off"}; }

ConditioningField Dbfs(const char* name, int dbfs, bool on) {
  return {name, dbfs, on ? std::to_string(dbfs) + " dBFS" : std::string("off")};
}

ConditioningField Tone(const char* name, double hz) {
  return {name, hz, hz > 0 ? SpellDecimal(hz) + " Hz" : std::string("off")};
}

}  // namespace

std::vector<ConditioningField> ConditioningFields(const GatewayStatus& status) {
  const RxConditioningSettings& rx = status.conditioning.receive;
  const TxConditioningSettings& tx = status.conditioning.transmit;
  const bool toneLevelKnown = status.toneSquelch && status.toneLevelDbfs > kNoToneLevel;
  return {
      Switch("RxHighPass", rx.highPass),
      Switch("RxDeemphasis", rx.deemphasis),
      Switch("RxAgc", rx.levelControl),
      Switch("TxPreemphasis", tx.preemphasis),
      Dbfs("TxLimit", tx.limitDbfs, tx.limitDbfs < 0),
      Tone("TxCtcssHz", tx.toneHz),
      Dbfs("TxCtcssLevel", tx.toneLevelDbfs, true),
      Tone("CtcssHz", status.conditioning.toneSquelchHz),
      {"ToneLevel", toneLevelKnown ? status.toneLevelDbfs : kNoToneLevel,
       toneLevelKnown ? std::to_string(status.toneLevelDbfs) + " dBFS" : std::string("none")},
  };
}

}  // namespace olvek
