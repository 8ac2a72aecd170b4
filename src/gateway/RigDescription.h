// The rig keying dialog's side of the state, filled in from the rig
// registry, the settings file and the machine.
#pragma once

#include "core/SettingsSection.h"
#include "gateway/RigSetup.h"

namespace olvek {

// The keying methods and squelch sources with the keys each reads.
RigSetup DescribeRig();
// What the section holds for each key described; read as the file has it.
void ReadRigValues(RigSetup& setup, const SettingsSection& txCtrl);
// The serial ports, sound cards and PCMs the machine has now.
void FindRigDevices(RigSetup& setup);

}  // namespace olvek
