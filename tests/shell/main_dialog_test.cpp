// The main dialog's face: its template laid out in dialog units, its buttons, and the About
// box reached from its context menu.
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QtTest>

#include "console/message_box.h"
#include "platform/dialog_template.h"
#include "shell/about_dialog.h"
#include "shell/main_dialog.h"
#include "shell/modal_driver.h"
#include "shell/temporary_profile.h"

using namespace morvane;

namespace {

// Matches the full text, so a mnemonic's ampersand would have to be part of it. Hidden buttons are
// found too, which the invisible OK row below needs. Returns null when nothing matches, so callers
// check the pointer before they use it.
QPushButton* Button(QWidget& dialog, const QString& text) {
  for (auto* button : dialog.findChildren<QPushButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

}  // namespace

class MainDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    MessageBoxes::SetResponder([](const MessageBoxRequest&) { return MessageBoxAnswer::kNo; });
  }

  // Qt Test calls this before each test function and again before each data row, so a placement or
  // setting stored by one row's exit does not reach the next.
  void init() { m_profile.Reset(); }

  void buttonsStandWhereTheTemplatePutsThem_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QRect>("units");
    QTest::addColumn<bool>("visible");
    QTest::newRow("Commander") << "Commander" << QRect(20, 7, 115, 52) << true;
    QTest::newRow("Settings") << "Settings" << QRect(20, 68, 54, 16) << true;
    QTest::newRow("Exit") << "Exit" << QRect(81, 68, 53, 16) << true;
    // The hidden OK overlaps Commander: it starts at x 129 and y 50, while Commander reaches to 20
    // + 115 = 135 and 7 + 52 = 59. Shown by mistake, it would cover that corner.
    QTest::newRow("OK") << "OK" << QRect(129, 50, 15, 14) << false;
  }

  void buttonsStandWhereTheTemplatePutsThem() {
    QFETCH(QString, text);
    QFETCH(QRect, units);
    QFETCH(bool, visible);
    CMorvaneDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The expected pixels are worked out from the template font at run time, because dialog units
    // scale with the font and fixed pixel numbers would fail on another machine.
    const q417::DialogUnits du(q417::TemplateFont());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Morvane"));
    QCOMPARE(dialog.size(), du.Size(151, 91));
    QPushButton* button = Button(dialog, text);
    QVERIFY(button);
    QCOMPARE(button->geometry(), du.Rect(units.x(), units.y(), units.width(), units.height()));
    QCOMPARE(button->isVisible(), visible);
    dialog.reject();
  }

  // The focus starts on Commander, which then takes Enter; Exit stays the dialog's default
  // and Escape its way out.
  void focusStartsOnCommander() {
    CMorvaneDlg dialog;
    dialog.show();
    // Waits for the window to be active, not just exposed, since focus and the key presses below
    // depend on it.
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    QCOMPARE(dialog.focusWidget(), Button(dialog, QStringLiteral("Commander")));
    QString opened;
    // Set up before Enter is sent, because the key click does not return while the dialog it opens
    // sits in its own event loop. The shot fires inside that loop, notes the title and closes the
    // dialog.
    QTimer::singleShot(50, [&] {
      if (auto* remote = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        opened = remote->windowTitle();
        remote->reject();
      }
    });
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(opened, QStringLiteral("Remote command"));
    QVERIFY(dialog.isVisible());
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(m_profile.Get("WindowPos").isValid());  // the way out stored the profile
  }

  // Two drivers work in turn while sendEvent is blocked: the first waits for the popup menu and
  // presses its mnemonic, the second waits for the About box, reads it and clicks OK. Both must be
  // running before the event is sent.
  void contextMenuOpensTheAboutBox() {
    CMorvaneDlg dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QStringList items;
    QString caption;
    QStringList labels;
    QSize aboutSize;
    QTimer menuDriver;
    menuDriver.setInterval(5);
    connect(&menuDriver, &QTimer::timeout, [&] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu) return;
      // Stopped before the key is sent, so a later tick in a nested event loop cannot collect the
      // items a second time.
      menuDriver.stop();
      for (const QAction* action : menu->actions()) items << action->text();
      QTest::keyClick(menu, Qt::Key_A);  // the item's mnemonic
    });
    menuDriver.start();
    ModalDriver<CAboutDlg> aboutDriver([&](CAboutDlg& about) {
      caption = about.windowTitle();
      for (const QLabel* label : about.findChildren<QLabel*>()) {
        if (!label->text().isEmpty()) labels << label->text();
      }
      aboutSize = about.size();
      QPushButton* ok = Button(about, QStringLiteral("OK"));
      // A failed check here leaves just this lambda, not the test function. ModalDriver then
      // rejects the box that is still open, so the run goes on with the failure recorded.
      QVERIFY(ok && ok->isDefault());
      ok->click();
    });
    const QPoint where = dialog.rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, where, dialog.mapToGlobal(where));
    QApplication::sendEvent(&dialog, &event);
    QVERIFY(aboutDriver.Ran());
    // Comparing the whole list also rules out extra entries; a separator would show up as an empty
    // text.
    QCOMPARE(items, QStringList{QStringLiteral("ﾊﾞｰｼﾞｮﾝ情報(Morvane) (&A)...")});
    QCOMPARE(caption, QStringLiteral("About Morvane"));
    QCOMPARE(labels, QStringList{QStringLiteral("Morvane Version 1.01")});
    QCOMPARE(aboutSize, q417::DialogUnits(q417::TemplateFont()).Size(217, 55));
    QVERIFY(dialog.isVisible());
    dialog.reject();
  }

  void onlyTheAboutCommandOpensTheAboutBox_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<bool>("opens");
    QTest::newRow("about") << 0x0010 << true;
    // 0x0013 with its low four bits cleared is 0x0010, so it has to count as the About command as
    // well.
    QTest::newRow("about, low bits set") << 0x0013 << true;
    QTest::newRow("another command") << 0xF060 << false;
  }

  void onlyTheAboutCommandOpensTheAboutBox() {
    QFETCH(int, command);
    QFETCH(bool, opens);
    CMorvaneDlg dialog;
    ModalDriver<CAboutDlg> driver([](CAboutDlg& about) { about.accept(); });
    // A command that opens nothing returns at once; the driver then never runs.
    dialog.OnSysCommand(command);
    QCOMPARE(driver.Ran(), opens);
    dialog.reject();
  }

 private:
  TemporaryProfile m_profile;
};

QTEST_MAIN(MainDialogTest)
#include "main_dialog_test.moc"
#include "own_shared_state.h"
