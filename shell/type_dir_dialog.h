// The directory listing: one sorted line per entry (directories first, then files, each by
// name), the number of entries and the free space. The caller sets m_caption, m_entries,
// m_count and m_freeBytes and runs it modally; nothing is handed back.
#pragma once

#include <QDialog>
#include <QString>
#include <cstdint>

#include "shell/drop_list_box.h"

class QLineEdit;
class QPushButton;

namespace morvane {

class CTovTypeDir : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kTemplateId = 6000;
  static constexpr int kListId = 6100;
  static constexpr int kFilesId = 6200;
  static constexpr int kFreeId = 6201;
  static constexpr int kOkId = 1;
  static constexpr int kCancelId = 2;

  explicit CTovTypeDir(QWidget* parent = nullptr);

  // The line of one 22-byte entry record (see FormatDirLine in shell/dir_line.h).
  static QString FormatDirLine(const char* entry);

  // The control with a template id (6100, 6200, 6201, 1, 2), null for an unknown id.
  QWidget* Control(int id) const;

  CTovDropListBox m_list;           // list 6100
  QString m_filesText;              // "files : n "
  QString m_freeText;               // "free memory : n Byte"
  QString m_caption;                // window title, the command's label
  const char* m_entries = nullptr;  // m_count records of 22 bytes, not owned
  int32_t m_freeBytes = 0;
  int32_t m_count = 0;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();
  // Members to the two text controls.
  void UpdateData();

  QLineEdit* m_filesEdit = nullptr;
  QLineEdit* m_freeEdit = nullptr;
  QPushButton* m_okButton = nullptr;
  QPushButton* m_cancelButton = nullptr;
};

}  // namespace morvane
