// "Announcements", the timed announcements with the tick time and the
// special messages, and "Edit Announcement", one of them. Both work on
// copies; the timed list's rules are AnnouncementListModel's.
#pragma once

#include <QDialog>

#include <array>
#include <functional>

#include "gateway/GatewayCommands.h"
#include "gateway/ListModels.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace olvek {

// Asks the operator for an existing wave file, starting at the given name;
// an empty answer is a cancel. Replaceable so that no test opens a real one.
using WaveFileChooser = std::function<QString(QWidget* parent, const QString& initial)>;
WaveFileChooser PlatformWaveFileChooser();

// Puts an announcement on the air now; the dialogs offer it as "Play".
using AnnouncementPlayer = std::function<void(const Announcement&)>;

class AnnouncementEditDialog : public QDialog {
 public:
  // A tick of -1 is a special message: its tick cannot be edited.
  AnnouncementEditDialog(const Announcement& announcement, WaveFileChooser chooser, AnnouncementPlayer play,
                         QWidget* parent = nullptr);

  const Announcement& Value() const { return m_Value; }
  // Reads the tick and the file; a wave file that does not exist, or a
  // tick that is not a number, keeps the dialog open.
  void accept() override;
  void Browse();

 private:
  void Show();
  Announcement Shown() const;

  Announcement m_Value;
  WaveFileChooser m_Chooser;
  AnnouncementPlayer m_Play;
  QLineEdit* m_Tick;
  QLineEdit* m_File;
  QPushButton* m_Browse;
  QCheckBox* m_Morse;
};

class AnnouncementsDialog : public QDialog {
 public:
  AnnouncementsDialog(const AnnouncementSettings& settings, WaveFileChooser chooser, AnnouncementPlayer play,
                      QWidget* parent = nullptr);

  // The tick time as accepted, the timed list in its shown order and the
  // special messages.
  AnnouncementSettings Settings() const;
  void accept() override;

  void New();
  void EditSelected();
  void EditSpecial(size_t slot);

  // The special messages' buttons, in the order of the fixed slots.
  static const char* SpecialText(size_t slot);

 private:
  void Refresh();
  bool EditAnnouncement(Announcement& announcement);

  AnnouncementListModel m_Model;
  int m_TickTime;
  std::array<Announcement, 15> m_Special;
  WaveFileChooser m_Chooser;
  AnnouncementPlayer m_Play;
  QLineEdit* m_TickTimeEdit;
  QTreeWidget* m_List;
  QPushButton* m_PlaySelected;
};

// Opens the announcements dialog modally on copies of the settings; OK
// hands them to the gateway, Cancel sends nothing.
void RunAnnouncementsDialog(GatewayCommands& commands, const AnnouncementSettings& settings,
                            WaveFileChooser chooser = PlatformWaveFileChooser(), QWidget* parent = nullptr);

}  // namespace olvek
