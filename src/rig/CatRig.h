// Keying and squelch through the radio's own CAT port with Hamlib: PTT by
// CAT, and the squelch from the rig's DCD where it reports one. Hamlib
// calls can block (a serial line, rigctld over the network), so they all
// run on one thread of its own; the main thread only sets what it wants.
// A PTT change counts only once the rig has taken it (and, where it can
// tell, reports it back); until then it is tried again every half second.
// A link that fails (rigctld gone, a CAT cable unplugged) is reported lost
// and opened again every 2 s; the DCD counts as closed meanwhile, and on
// its return the rig gets the PTT state wanted then.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "core/StopFlag.h"
#include "core/Result.h"

namespace olvek {

struct CatSettings {
  int model = 2;       // Hamlib model number; 2 is rigctld over the network
  std::string device;  // a serial device, or host:port for model 2
  int speed = 0;       // serial speed; 0 keeps Hamlib's default for the model
};

class CatRig {
 public:
  struct Events {
    std::function<void(const std::string& detail)> failed;  // on the CAT thread
    std::function<void(const std::string& line)> log;       // on the CAT thread
    std::function<void(const std::string& reason)> lost;     // on the CAT thread
    std::function<void()> back;                              // on the CAT thread
    std::function<void(const std::string& fault)> fault;     // on the CAT thread; empty once PTT holds
  };

  CatRig(CatSettings settings, Events events);
  ~CatRig();
  // Before the start: the PTT goes by this link (keying by CAT)...
  void TakePtt() { m_TakesPtt = true; }
  // ...and the rig's DCD is asked for, at most every 50 ms while unkeyed,
  // and told to `dcd` on the CAT thread (the squelch by CAT).
  void SenseDcd(std::function<void(bool open)> dcd) { m_Dcd = std::move(dcd); }
  // Once; later calls do nothing.
  void Start();
  // Ends the thread, which makes a last attempt to unkey the rig (if it
  // keys it) and closes the connection; says whether that unkey was done.
  Status Stop();
  void SetKeyed(bool keyed);
  // The rig as the log names it.
  std::string Name() const { return NameOf(m_Settings); }
  static std::string NameOf(const CatSettings& settings);

 private:
  void Run();

  CatSettings m_Settings;
  Events m_Events;
  bool m_TakesPtt = false;
  std::function<void(bool)> m_Dcd;
  std::atomic<bool> m_Keyed{false};
  StopFlag m_Stop;
  std::thread m_Thread;
  std::optional<Status> m_LastUnkey;  // set by the thread as it ends
};

}  // namespace olvek
