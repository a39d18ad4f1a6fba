// The Settings dialog: picks the serial port and the line speed. The caller hands in the two
// list positions and reads them back after OK; a position changes only when the user picks
// an entry of its list, so one out of range shows no selection and comes back unchanged.
#pragma once

#include <QDialog>
#include <cstdint>

class QComboBox;

namespace morvane {

class CTovSettings : public QDialog {
  Q_OBJECT

 public:
  // The value of the first entry of each list; the others follow one by one.
  static constexpr int32_t kFirstPort = 1;
  static constexpr int32_t kFirstBaudCode = 3;

  explicit CTovSettings(QWidget* parent = nullptr);

  int32_t m_portIndex = 0;  // zero-based position in the port list
  int32_t m_baudIndex = 0;  // zero-based position in the speed list

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnBaudChosen(int index);
  void OnPortChosen(int index);

  QComboBox* m_baudList = nullptr;
  QComboBox* m_portList = nullptr;
};

}  // namespace morvane
