// The radio's keying and squelch hardware as the gateway uses it: one
// keyer (TYPE) and one squelch source (SQLLINE), made by the RigRegistry.
// Squelch changes and log lines reach the environment's events on the main
// thread, whichever thread a part reports from. A keying write that fails
// is logged; an unkey that fails is tried again every half second until it
// holds, a Key or the close (CAT and the Harkel board do the same on their
// threads). A part whose device went away tells the rig, which lets the
// hardware go (unkeying what it still can), reports the loss and a closed
// squelch, and every 2 s makes its parts again from the same settings:
// unkeyed first, then keyed if that is wanted by then. A keying device that
// goes away while nothing is written to it is found by a look every 2 s. CAT reopens its link
// on its own thread and only reports. Every call runs on the main thread.
#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/BackgroundWorker.h"
#include "rig/DeviceLoss.h"
#include "rig/Keyer.h"
#include "rig/RigEnvironment.h"
#include "rig/SquelchSource.h"

namespace olvek {

// A rig's keyer and squelch source, as its settings make them.
struct RigParts {
  std::unique_ptr<Keyer> keyer;
  std::unique_ptr<SquelchSource> squelch;
};
using RigPartsMaker = std::function<RigParts(const RigEnvironment& partsEnvironment)>;

class Rig {
 public:
  explicit Rig(RigEnvironment environment);
  ~Rig();
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // What the parts are made with: the same, but with events that any
  // thread may call.
  const RigEnvironment& PartsEnvironment() const { return m_PartsEnvironment; }
  // Starts the parts (either may be missing: nothing to key or to sense)
  // and unkeys. `remake` makes them again once a device was lost; without
  // it, what is lost stays away.
  void Run(std::unique_ptr<Keyer> keyer, int squelchLine, std::unique_ptr<SquelchSource> squelch,
           RigPartsMaker remake = {});

  void Key();
  void Unkey();
  // Whether the last unkey could not be done, so that the transmitter may
  // still be keyed; after Close, whether the last attempt failed.
  bool UnkeyFailed() const { return m_UnkeyFailures > 0; }
  // Unkeys, makes the last attempt where that failed, and lets the
  // hardware go, leaving its lines at the unkeyed level.
  void Close();
  // The same, with the waiting (threads joined, the last unkey, ports
  // closed) on `closer`'s thread: from here on nothing the parts report
  // reaches the gateway; the rig tells how the last unkey went, then calls
  // `closed` on the main thread. It stays until then.
  void Close(BackgroundWorker& closer, std::function<void()> closed);

  // Whether SQLLINE names a squelch line, so that the audio level does not
  // decide (even where the line could not be had).
  bool SquelchLineInUse() const { return m_SquelchLine != 0; }
  // Whether the rig tells of the squelch: a squelch line, or a keyer that
  // senses it by itself (the Harkel board).
  bool SensesSquelch() const { return SquelchLineInUse() || m_KeyerSensesSquelch; }
  // What the squelch source measures of its signal (a tone's level), if it does.
  std::optional<float> SquelchLevelDbfs() const { return m_Squelch ? m_Squelch->LevelDbfs() : std::nullopt; }
  // The tone that the sound output mixes in while keyed (method 0).
  std::optional<ToneSettings> KeyingTone() const;
  // What is keyed, for the log; empty when nothing on the hardware is.
  std::string KeyingDevice() const;
  // The main slider with TYPE 4.
  void SetHarkelSquelchLevel(int level);
  // One check of a polled squelch line; its timer calls it, and so may a test.
  void CheckSquelchLine();

  // The kind of device that is away ("keying port"), if one is.
  const std::optional<std::string>& LostDevice() const { return m_Lost; }
  // One attempt to make the parts again while a device is away; its timer
  // calls it every kReopenMs, and so may a test.
  void ReopenLost();
  // One look at whether the keyer's device is still there, without keying:
  // its timer calls it every kIdleCheckMs, and so may a test.
  void CheckDevices();

 private:
  void TryUnkey();
  // The outcome of a key or an unkey, at once or, from a keyer that
  // answers later, once its thread has it.
  void KeyDone(const Status& result);
  void UnkeyDone(const Status& result);
  // Takes the keyer's outcomes from now on, where it answers later.
  void HearKeyer();
  void Closed(const Status& last, const std::string& device);
  void PartLost(const std::string& kind, const std::string& device, const std::string& reason);
  void SquelchChanged(bool open);

  // Declared first: destroyed last, so that nothing posted outlives the rest.
  QObject m_Context;
  RigEnvironment m_Environment;
  RigEnvironment m_PartsEnvironment;
  int m_SquelchLine = 0;
  std::unique_ptr<Keyer> m_Keyer;
  std::unique_ptr<SquelchSource> m_Squelch;
  int m_UnkeyFailures = 0;  // unkeys in a row that failed
  bool m_KeyerAnswersLater = false;
  int m_KeyerGeneration = 0;  // what a keyer let go of answers late is not heard
  bool m_Closing = false;     // its parts' reports are no longer the gateway's
  QTimer m_UnkeyRetry;
  bool m_WantKeyed = false;  // what the gateway asked for last
  bool m_SquelchOpen = false;  // as reported
  // The parts that were there at the start are what a reopen must give.
  bool m_KeyerSensesSquelch = false;
  bool m_HadKeyer = false;
  bool m_HadSquelch = false;
  RigPartsMaker m_Remake;
  std::optional<std::string> m_Lost;
  bool m_Reopening = false;  // the failures of a reopen are not the operator's news
  QTimer m_Reopen;
  QTimer m_IdleCheck;
};

}  // namespace olvek
