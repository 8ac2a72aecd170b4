// "Rig Keying and Squelch Setup": how the transmitter is keyed and the
// squelch sensed, the ports, the keying tone, the Harkel board, the sound
// card and the transmit time-out, as section TX_CTRL holds them.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "gateway/SettingsStore.h"
#include "rig/RigRegistry.h"

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QSlider;

namespace olvek {

class GatewayCommands;

// The whole number a field starts with, as the operator typed it: blanks
// and a sign in front, anything after the digits ignored; no digits is 0.
int LeadingNumber(const QString& text);

class RigKeyingDialog : public QDialog {
 public:
  // Shows the section as the file holds it now.
  RigKeyingDialog(const SettingsStore& store, const RigRegistry& registry, QWidget* parent = nullptr);

  // OK: writes the dialog's keys of TX_CTRL (every other key and line of
  // the file stays) and closes; a failed write keeps the dialog open.
  void accept() override;

 private:
  void Build();
  void Show(const StoredSection& txCtrl, const RigSettings& rig);
  // The ports' devices and the keys of the methods beyond the classic
  // ones, each shown as an edit with its label.
  QWidget* BuildDevices();
  QWidget* BuildOtherMethods();
  void ShowPortDevices();
  SettingValues Values() const;
  // The value a key of the registry's keying methods or squelch sources
  // holds, or its default.
  int RigValue(const StoredSection& txCtrl, const char* key) const;

  const SettingsStore& m_Store;
  const RigRegistry& m_Registry;
  QButtonGroup* m_Method = nullptr;
  QLineEdit* m_ToneFrequency = nullptr;
  QLineEdit* m_ToneLevel = nullptr;
  QComboBox* m_IlinkPort = nullptr;
  QComboBox* m_LinePort = nullptr;
  QAbstractButton* m_Dtr = nullptr;
  QAbstractButton* m_Rts = nullptr;
  QCheckBox* m_LineInverted = nullptr;
  QButtonGroup* m_Squelch = nullptr;
  QCheckBox* m_SquelchInverted = nullptr;
  QComboBox* m_HarkelPort = nullptr;
  QCheckBox* m_DigitalSquelch = nullptr;
  QCheckBox* m_DigitalActiveHigh = nullptr;
  QSlider* m_AnalogSquelchLevel = nullptr;
  QComboBox* m_SoundCard = nullptr;
  QLineEdit* m_TxTimeout = nullptr;
  QLineEdit* m_TxRestart = nullptr;
  // A key shown beyond the classic controls; written back only when the
  // operator changed it, so an untouched file stays as it was.
  struct ExtraKey {
    std::string key;
    QComboBox* field;
    QString shown;
  };
  std::vector<ExtraKey> m_ExtraKeys;
  std::vector<QComboBox*> m_PortDevices;  // COM1 to COM9
};

// Opens the dialog modally. The rig is closed while it is shown, so its
// ports are free and nothing keys, and built again from the file when it
// closes, whether the operator chose OK or Cancel.
void RunRigKeyingDialog(const SettingsStore& store, GatewayCommands& commands, QWidget* parent = nullptr);

}  // namespace olvek
