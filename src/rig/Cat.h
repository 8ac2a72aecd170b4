// TYPE 7 and SQLLINE 5: the radio's CAT port through Hamlib, PTT by CAT and
// the squelch from the rig's DCD, over one link on the CAT thread, which
// keyer and squelch share.
#pragma once

#include <memory>

#include "rig/CatRig.h"
#include "rig/Keyer.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/SquelchSource.h"

namespace olvek {

// The keys of the link, read by both parts.
RigKeys CatKeys();

class CatKeyer : public Keyer {
 public:
  static RigKeys Keys() { return CatKeys(); }
  static Result<std::unique_ptr<Keyer>> Make(RigContext& context);

  explicit CatKeyer(std::shared_ptr<CatRig> rig) : m_Rig(std::move(rig)) { m_Rig->TakePtt(); }
  void Start() override { m_Rig->Start(); }
  // The CAT thread keeps to what is wanted, and tries again what the rig
  // did not take.
  Status Key() override {
    m_Rig->SetKeyed(true);
    return Status::Done();
  }
  Status Unkey() override {
    m_Rig->SetKeyed(false);
    return Status::Done();
  }
  // The CAT thread's last attempt to unkey.
  Status Close() override {
    m_Rig->SetKeyed(false);
    return m_Rig->Stop();
  }
  std::string Device() const override { return m_Rig->Name(); }

 private:
  std::shared_ptr<CatRig> m_Rig;
};

class CatDcdSquelch : public SquelchSource {
 public:
  static RigKeys Keys() { return CatKeys(); }
  static Result<std::unique_ptr<SquelchSource>> Make(RigContext& context);

  // `report` is called on the CAT thread.
  CatDcdSquelch(std::shared_ptr<CatRig> rig, std::function<void(bool open)> report);
  void Start() override { m_Rig->Start(); }

 private:
  std::shared_ptr<CatRig> m_Rig;
};

}  // namespace olvek
