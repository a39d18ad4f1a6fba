// The format options dialog: the format level and, for the format with parameters, the
// flash-memory size and the disk geometry. The caller hands in the remembered choices with
// SetChoices, runs it modally and, after OK, reads them back with GetChoices and, for the
// format with parameters, the geometry with ComputeGeometry. For the standard format
// (m_commandKind 6) the window is cut down to the level choice.
#pragma once

#include <QDialog>
#include <QPoint>
#include <QString>
#include <cstdint>

#include "console/command_table.h"
#include "console/format_geometry.h"

class QAbstractButton;
class QButtonGroup;
class QLineEdit;
class QMenu;
class QWidget;

namespace morvane {

class CTovFormat : public QDialog {
  Q_OBJECT

 public:
  static constexpr int kLevelFirstId = 5100;               // level radios 5100..5102
  static constexpr int kFlashKindFirstId = 5200;           // flash-size buttons 5200..5202
  static constexpr int kGeometryFirstCommand = 5500;       // geometry menu items 5500..5504
  static constexpr int32_t kStdFormatKind = kKindStdForm;  // the standard format command's kind

  explicit CTovFormat(QWidget* parent = nullptr);

  // level is 1-based, flashKind and choice are positions.
  void SetChoices(int32_t level, int32_t flashKind, int32_t choice);
  // level 0 when no level radio was checked.
  void GetChoices(int32_t& level, int32_t& flashKind, int32_t& choice) const;

  // The table lookup; returns the choice normalised to the rows of the size.
  int32_t LookupGeometry(int32_t flashKind, int32_t choice, FormatGeometry& out) const;
  // Normalises m_geometryChoice to the current size and returns it; out gets its geometry.
  int32_t ComputeGeometry(FormatGeometry& out);

  void RefreshGeometryText();
  // Pops the geometries of the current size up at (x - 5, y + 8), screen coordinates.
  void ShowGeometryMenu(int x, int y);
  void FitToKind();
  // The id of the control in firstId..lastId under screenPoint (it then gets the focus), else 0.
  int HitTestControls(int firstId, int lastId, QPoint screenPoint);

  // The control with a template id (5100.., 5200.., 5300, 1, 2), null for an unknown id.
  QWidget* Control(int id) const;
  // The geometry popup while it is open, for whoever drives the dialog from outside.
  QMenu* GeometryMenu() const { return m_menu; }

  int32_t m_level = -1;           // position of the checked level radio (level - 1)
  int32_t m_flashKind = -1;       // 0 = 512KB, 1 = 2MB, 2 = 4MB
  QString m_geometryText;         // at most kGeometryTextLimit characters
  QString m_caption;              // window title, the command's label
  int32_t m_commandKind = 0;      // 6 standard format, 7 format with parameters
  int32_t m_geometryChoice = -1;  // row within the size's rows, -1 for its default

  static constexpr int kGeometryTextLimit = 128;

 protected:
  void showEvent(QShowEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void accept() override;

 private:
  void OnInitDialog();
  // save true: controls to members; false: members to controls.
  void UpdateData(bool save);
  void OnFlashKindClicked(int id);
  void OnGeometryCommand(int id);

  QButtonGroup* m_levelGroup = nullptr;
  QButtonGroup* m_flashKindGroup = nullptr;
  QLineEdit* m_geometryEdit = nullptr;
  QWidget* m_divider = nullptr;
  QWidget* m_okButton = nullptr;
  QWidget* m_cancelButton = nullptr;
  QMenu* m_menu = nullptr;  // only while the popup runs
};

}  // namespace morvane
