// TYPE 3 and SQLLINE 0: the radio keys itself on the audio (its own VOX),
// and no line tells of the squelch (the audio level does). Nothing is opened.
#pragma once

#include <memory>

#include "rig/Keyer.h"
#include "rig/RigEnvironment.h"
#include "rig/RigKey.h"
#include "rig/SquelchSource.h"

namespace olvek {

class VoxKeyer : public Keyer {
 public:
  static RigKeys Keys() { return {}; }
  static Result<std::unique_ptr<Keyer>> Make(RigContext&) { return std::unique_ptr<Keyer>(new VoxKeyer); }

  Status Key() override { return Status::Done(); }
  Status Unkey() override { return Status::Done(); }
};

class NoSquelchLine : public SquelchSource {
 public:
  static RigKeys Keys() { return {}; }
  static Result<std::unique_ptr<SquelchSource>> Make(RigContext&) {
    return std::unique_ptr<SquelchSource>(new NoSquelchLine);
  }
};

}  // namespace olvek
