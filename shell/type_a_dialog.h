// The name dialog: one or two names for a command (a device file or directory, an old and a
// new name, or a device file and a PC file for the transfers). The caller sets m_caption and
// m_mode, puts the names in (SetNames, or m_text1 directly), runs it modally and reads
// m_text1 and m_text2 after OK (or GetNames, whatever the outcome).
#pragma once

#include <QDialog>
#include <QString>

#include "console/name_question.h"

class QGroupBox;
class QLineEdit;
class QPushButton;

namespace morvane {

class CTovTypeA : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 3000;
  static constexpr int kFirstGroupId = 3100;
  static constexpr int kFirstEditId = 3101;
  static constexpr int kFirstBrowseId = 3102;
  static constexpr int kSecondGroupId = 3200;
  static constexpr int kSecondEditId = 3201;
  static constexpr int kSecondBrowseId = 3202;
  static constexpr int kOkId = 1;
  static constexpr int kCancelId = 2;
  // Longest name either edit takes; OK refuses a longer one.
  static constexpr int kNameLimit = 256;

  explicit CTovTypeA(QWidget* parent = nullptr);

  // Puts the remembered device name and PC path into the two texts as the mode wants them
  // (TextsForNames).
  void SetNames(QString deviceName, QString pcPath);
  // Hands the two texts back as the remembered names (RememberNames). Reads the members, so
  // after Cancel it returns what SetNames or "More..." put in.
  void GetNames(QString& deviceName, QString& pcPath) const;

  // "More..." of the first name: an open-file dialog; the full path into m_text1, the file
  // name into m_text2.
  void OnBrowseFirst();
  // "More..." of the second name: a save-as dialog; the file name into m_text1, the full
  // path into m_text2.
  void OnBrowseSecond();

  // The control with a template id (3100.., 3200.., 1, 2), null for an unknown id.
  QWidget* Control(int id) const;

  QString m_text1;    // the first name, at most kNameLimit characters
  QString m_text2;    // the second name, at most kNameLimit characters
  QString m_caption;  // window title, the command's label
  TypeAMode m_mode = TypeAMode::DeviceFile;

 protected:
  void showEvent(QShowEvent* event) override;
  // Takes the edits into the members; a name over the limit is refused with a message and
  // the dialog stays open.
  void accept() override;

 private:
  void OnInitDialog();
  // save true: controls to members, false when a name is too long; false: members to controls.
  bool UpdateData(bool save);

  QGroupBox* m_firstGroup = nullptr;
  QLineEdit* m_firstEdit = nullptr;
  QPushButton* m_firstBrowse = nullptr;
  QGroupBox* m_secondGroup = nullptr;
  QLineEdit* m_secondEdit = nullptr;
  QPushButton* m_secondBrowse = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};

}  // namespace morvane
