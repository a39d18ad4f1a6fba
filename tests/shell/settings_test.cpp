// The Settings button: the dialog shows the current port and speed, hands back what the user
// picked, and the main dialog turns list positions into link settings.
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QtTest>

#include "console/link_settings.h"
#include "console/message_box.h"
#include "shell/main_dialog.h"
#include "shell/modal_driver.h"
#include "shell/settings_dialog.h"
#include "shell/temporary_profile.h"

using namespace morvane;

namespace {

// The order matters as well as the text: positions 0 to 3 stand for the speed codes 3 to 6. The
// space before 9600 and 4800 belongs to the entry and must be given when picking it.
const QStringList kBaudTexts = {QStringLiteral("38400bps"), QStringLiteral("19200bps"), QStringLiteral(" 9600bps"),
                                QStringLiteral(" 4800bps")};
const QStringList kPortTexts = {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")};

// The speed list is the one in the "Baud rate" group.
QComboBox* ListIn(QDialog& dialog, const QString& group) {
  // The lists are matched to a group by position: a list belongs to the box whose rectangle holds
  // its centre. Both rectangles are relative to the parent widget, so this works as long as box
  // and list share one parent.
  for (auto* box : dialog.findChildren<QGroupBox*>()) {
    if (box->title() != group) continue;
    for (auto* list : dialog.findChildren<QComboBox*>()) {
      if (box->geometry().contains(list->geometry().center())) return list;
    }
  }
  return nullptr;
}

QPushButton* Button(QDialog& dialog, const QString& text) {
  for (auto* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

QStringList Texts(const QComboBox& list) {
  QStringList texts;
  for (int i = 0; i < list.count(); ++i) texts << list.itemText(i);
  return texts;
}

// Picks an entry with the keyboard, as a user would: Home, then down to it.
void Pick(QComboBox* list, const QString& text) {
  // An unknown text gives -1 and ends the helper before any key is sent. Home also works from an
  // empty selection: with port 7 nothing is selected, Home goes to "1" and one Down reaches "2".
  const int index = list->findText(text);
  QVERIFY(index >= 0);
  list->setFocus();
  QTest::keyClick(list, Qt::Key_Home);
  for (int i = 0; i < index; ++i) QTest::keyClick(list, Qt::Key_Down);
  QCOMPARE(list->currentText(), text);
}

}  // namespace

class SettingsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    MessageBoxes::SetResponder([](const MessageBoxRequest&) { return MessageBoxAnswer::kNo; });
  }

  void init() { m_profile.Reset(); }

  void settingsButton_data() {
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("shownPort");  // empty: no selection
    QTest::addColumn<QString>("shownBaud");
    QTest::addColumn<QString>("pickPort");  // empty: leave the list alone
    QTest::addColumn<QString>("pickBaud");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("expectedPort");
    QTest::addColumn<int>("expectedBaud");
    QTest::newRow("defaults, OK") << 1 << 4 << "1"
                                  << "19200bps"
                                  << ""
                                  << ""
                                  << "OK" << 1 << 4;
    QTest::newRow("pick 3 and 4800") << 1 << 4 << "1"
                                     << "19200bps"
                                     << "3"
                                     << " 4800bps"
                                     << "OK" << 3 << 6;
    QTest::newRow("pick 4 and 38400") << 2 << 5 << "2"
                                      << " 9600bps"
                                      << "4"
                                      << "38400bps"
                                      << "OK" << 4 << 3;
    QTest::newRow("pick, then cancel") << 1 << 4 << "1"
                                       << "19200bps"
                                       << "3"
                                       << " 4800bps"
                                       << "CANCEL" << 1 << 4;
    QTest::newRow("port 7 kept") << 7 << 4 << ""
                                 << "19200bps"
                                 << ""
                                 << ""
                                 << "OK" << 7 << 4;
    QTest::newRow("port 7, pick 2") << 7 << 4 << ""
                                    << "19200bps"
                                    << "2"
                                    << ""
                                    << "OK" << 2 << 4;
    QTest::newRow("baud 9 kept") << 1 << 9 << "1"
                                 << ""
                                 << ""
                                 << ""
                                 << "OK" << 1 << 9;
    QTest::newRow("far outside kept") << INT32_MIN << INT32_MIN << ""
                                      << ""
                                      << ""
                                      << ""
                                      << "OK" << INT32_MIN << INT32_MIN;
  }

  void settingsButton() {
    QFETCH(int, port);
    QFETCH(int, baud);
    QFETCH(QString, shownPort);
    QFETCH(QString, shownBaud);
    QFETCH(QString, pickPort);
    QFETCH(QString, pickBaud);
    QFETCH(QString, button);
    QFETCH(int, expectedPort);
    QFETCH(int, expectedBaud);
    // Known values in the profile, different from most rows' settings, let the checks after
    // OnSettings() show that OK alone does not write them.
    m_profile.Set("Port", 1);
    m_profile.Set("Baud", 4);
    CMorvaneDlg main;
    // Set after the main dialog is made, because its constructor loads the profile's port and
    // speed and would overwrite these.
    TheLinkSettings().port = port;
    TheLinkSettings().baudCode = baud;

    ModalDriver<CTovSettings> driver([&](CTovSettings& dialog) {
      QComboBox* portList = ListIn(dialog, QStringLiteral("Port No."));
      QComboBox* baudList = ListIn(dialog, QStringLiteral("Baud rate"));
      QPushButton* end = Button(dialog, button);
      // Checked together before first use. The dialog is closed by hand here, and QFAIL then
      // leaves the lambda, so OnSettings() can return and the test can finish.
      if (!portList || !baudList || !end) {
        dialog.reject();
        QFAIL("a control is missing");
      }
      QCOMPARE(dialog.windowTitle(), QStringLiteral("Settings"));
      QCOMPARE(Texts(*portList), kPortTexts);
      QCOMPARE(Texts(*baudList), kBaudTexts);
      QCOMPARE(portList->currentText(), shownPort);
      QCOMPARE(baudList->currentText(), shownBaud);
      // An empty pick means the list is not touched at all; even choosing the current entry again
      // would be a different case from leaving it alone.
      if (!pickPort.isEmpty()) Pick(portList, pickPort);
      if (!pickBaud.isEmpty()) Pick(baudList, pickBaud);
      end->click();
    });
    main.OnSettings();
    QVERIFY(driver.Ran());
    QCOMPARE(TheLinkSettings().port, expectedPort);
    QCOMPARE(TheLinkSettings().baudCode, expectedBaud);
    // Only the end of the program stores them.
    QCOMPARE(m_profile.Get("Port").toInt(), 1);
    QCOMPARE(m_profile.Get("Baud").toInt(), 4);
    // Rejecting the main dialog is the end of the program as far as the profile goes, so the
    // stored values may differ from 1 and 4 from here on.
    main.reject();
    QCOMPARE(m_profile.Get("Port").toInt(), expectedPort);
    QCOMPARE(m_profile.Get("Baud").toInt(), expectedBaud);
  }

  void closingTheWindowIsCancel() {
    CMorvaneDlg main;
    ModalDriver<CTovSettings> driver([](CTovSettings& dialog) {
      // Port 4 is picked first so that there is a change to throw away; without it, the check for
      // port 1 would pass even if closing the window counted as OK.
      Pick(ListIn(dialog, QStringLiteral("Port No.")), QStringLiteral("4"));
      dialog.close();
    });
    main.OnSettings();
    QVERIFY(driver.Ran());
    QCOMPARE(TheLinkSettings().port, 1);
    main.reject();
  }

 private:
  TemporaryProfile m_profile;
};

QTEST_MAIN(SettingsTest)
#include "settings_test.moc"
#include "own_shared_state.h"
