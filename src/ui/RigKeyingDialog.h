// "Rig Keying and Squelch Setup": how the transmitter is keyed and the
// squelch sensed, the ports, the keying tone, the Harkel board, the sound
// card and the transmit time-out, as the gateway state shows section
// TX_CTRL; OK hands the keys to the gateway as one command. Its pages fit
// a small screen, with OK and Cancel always in view.
#pragma once

#include <QDialog>

#include <string>
#include <vector>

#include "gateway/GatewayState.h"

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
  // Shows the rig setup and settings of `status`.
  explicit RigKeyingDialog(const GatewayStatus& status, QWidget* parent = nullptr);

  // The dialog's keys of TX_CTRL as its controls stand; the keys beyond
  // the classic controls only where the operator changed them.
  SettingValues Values() const;

 private:
  void Build();
  void Show();
  // The ports' devices and the keys of the methods beyond the classic
  // ones, each shown as an edit with its label.
  QWidget* BuildDevices();
  QWidget* BuildOtherMethods();
  QWidget* BuildSound();
  void ShowPortDevices();
  // The value a described key holds, or its default.
  int RigValue(const std::string& key) const;
  std::string RigText(const RigKeyField& field) const;

  const RigSetup m_Setup;
  const RigSettings m_Rig;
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
  QComboBox* m_SoundDevice = nullptr;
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
// ports are free and nothing keys; OK sends the keys; the rig is built
// again when it closes, whether the operator chose OK or Cancel.
void RunRigKeyingDialog(const GatewayState& state, GatewayCommands& commands, QWidget* parent = nullptr);

}  // namespace olvek
