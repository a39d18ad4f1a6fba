// The main dialog and the profile: what it reads when it is made, what it writes at exit.
#include <QRegularExpression>
#include <QtTest>

#include "console/link_settings.h"
#include "console/message_box.h"
#include "shell/main_dialog.h"
#include "shell/window_placement.h"
#include "shell/temporary_profile.h"

using namespace morvane;

namespace {

// The place the stored placements below put the dialog: well away from where it would be
// centred by default.
constexpr QPoint kStoredPlace(37, 41);

// Empty fields are kept, so positions stay aligned. A missing value gives a list with one empty
// string, which fails a check for ten fields before any index is used.
QStringList Fields(const QVariant& stored) { return stored.toString().split(QLatin1Char(':')); }

}  // namespace

class ProfileTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    QVERIFY(m_profile.IsValid());
    // No device: the exit probe fails, and no box may appear.
    MessageBoxes::SetResponder([this](const MessageBoxRequest& request) {
      m_boxes << request.text;
      return MessageBoxAnswer::kNo;
    });
  }

  void init() {
    m_profile.Reset();
    m_boxes.clear();
  }

  void firstStartUsesTheDefaultsAndStoresThemAtExit() {
    {
      // The inner block destroys the dialog before the stored values are checked, so they are what
      // remains after its whole life.
      CMorvaneDlg dialog;
      QCOMPARE(TheLinkSettings().port, 1);
      QCOMPARE(TheLinkSettings().baudCode, 4);
      // Qt sets this attribute once a widget has been given a position, so its absence shows that
      // the constructor left the placing to the default.
      QVERIFY(!dialog.testAttribute(Qt::WA_Moved));  // default place
      QVERIFY(!m_profile.Get("Port").isValid());     // nothing written before the end
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      dialog.reject();
    }
    QVERIFY(m_boxes.isEmpty());
    QVERIFY(m_profile.FilePath().startsWith(m_profile.Folder()));
    QVERIFY(m_profile.FilePath().endsWith(QStringLiteral("Tessary/Morvane.conf")));
    QCOMPARE(m_profile.Get("Port").toInt(), 1);
    QCOMPARE(m_profile.Get("Baud").toInt(), 4);
    const QString placement = m_profile.Get("WindowPos").toString();
    // One number and nine more after colons make the ten fields. Minus signs are allowed because
    // positions can be negative.
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d+(:-?\\d+){9}$")).match(placement).hasMatch(),
             qPrintable(placement));
  }

  void storedLinkSettings_data() {
    QTest::addColumn<QVariant>("port");
    QTest::addColumn<QVariant>("baud");
    QTest::addColumn<int>("expectedPort");
    QTest::addColumn<int>("expectedBaud");
    QTest::newRow("stored") << QVariant(3) << QVariant(6) << 3 << 6;
    // Zero counts as not stored and gives the defaults 1 and 4, whereas other values are taken as
    // they are, even 7 or -2, which the settings lists do not offer.
    QTest::newRow("zero ignored") << QVariant(0) << QVariant(0) << 1 << 4;
    QTest::newRow("outside the lists kept") << QVariant(7) << QVariant(9) << 7 << 9;
    QTest::newRow("negative kept") << QVariant(-2) << QVariant(5) << -2 << 5;
    QTest::newRow("not a number") << QVariant(QStringLiteral("two")) << QVariant(QStringLiteral("")) << 1 << 4;
    // An invalid QVariant means the key is not written at all, so this row checks that a missing
    // speed does not disturb a stored port.
    QTest::newRow("only the port") << QVariant(2) << QVariant() << 2 << 4;
  }

  void storedLinkSettings() {
    QFETCH(QVariant, port);
    QFETCH(QVariant, baud);
    QFETCH(int, expectedPort);
    QFETCH(int, expectedBaud);
    if (port.isValid()) m_profile.Set("Port", port);
    if (baud.isValid()) m_profile.Set("Baud", baud);
    // A different port left over from before must not survive the load either.
    TheLinkSettings().port = 99;
    CMorvaneDlg dialog;
    QCOMPARE(TheLinkSettings().port, expectedPort);
    QCOMPARE(TheLinkSettings().baudCode, expectedBaud);
    dialog.reject();
    // The exit writes back what was loaded, not what was in the file: after the zero row the
    // profile holds 1 and 4, after the row with 7 and 9 it still holds 7 and 9.
    QCOMPARE(m_profile.Get("Port").toInt(), expectedPort);
    QCOMPARE(m_profile.Get("Baud").toInt(), expectedBaud);
  }

  void storedPlacement_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QPoint>("place");  // the stored frame's top left
    QTest::addColumn<bool>("applied");
    QTest::newRow("decimal") << "0:1:-1:-1:-1:-1:37:41:337:241" << kStoredPlace << true;
    // The same placement as the decimal row in C notation: 0x25 is 37, 0x29 is 41, 0x151 is 337
    // and 0xf1 is 241. Either case of the x is accepted, and a minus sign may stand before the
    // prefix.
    QTest::newRow("hexadecimal") << "0x0:0X1:-0x1:-1:-0x1:-1:0x25:0X29:0x151:0xf1" << kStoredPlace << true;
    // A leading zero means octal: 045 is 4 * 8 + 5 = 37, 051 is 41, 0521 is 337 and 0361 is 241.
    QTest::newRow("octal") << "0:01:-01:-1:-1:-1:045:051:0521:0361" << kStoredPlace << true;
    QTest::newRow("minimised show command") << "0:2:-1:-1:-1:-1:37:41:337:241" << kStoredPlace << true;
    QTest::newRow("nine fields") << "0:1:-1:-1:-1:-1:37:41:337" << kStoredPlace << false;
    QTest::newRow("non-number") << "0:1:-1:-1:-1:-1:37:41:337:x" << kStoredPlace << false;
    QTest::newRow("empty field") << "0:1:-1:-1:-1:-1:37::337:241" << kStoredPlace << false;
    // The leading zero makes 0338 octal, where 8 is no digit. The whole placement is refused
    // instead of being read as 33 or 338.
    QTest::newRow("octal digit 8") << "0:1:-1:-1:-1:-1:37:41:0338:241" << kStoredPlace << false;
    // 4294967633 is 2^32 + 337, so cutting it to 32 bits would give the valid right edge 337. The
    // row makes sure that overflow is refused and not wrapped.
    QTest::newRow("beyond 32 bits") << "0:1:-1:-1:-1:-1:37:41:4294967633:241" << kStoredPlace << false;
    QTest::newRow("empty") << "" << kStoredPlace << false;
    // A screen that is gone must not take the dialog with it.
    QTest::newRow("off every screen") << "0:1:-1:-1:-1:-1:-30000:-30000:-29700:-29800" << QPoint(-30000, -30000)
                                      << false;
  }

  void storedPlacement() {
    QFETCH(QString, stored);
    QFETCH(QPoint, place);
    QFETCH(bool, applied);
    m_profile.Set("WindowPos", stored);
    m_profile.Set("Port", 2);
    CMorvaneDlg dialog;
    QCOMPARE(TheLinkSettings().port, 2);  // a bad placement changes nothing else
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Compares two booleans, so the refused rows also check something: the dialog must not stand
    // at the stored place. pos() is the frame's top left, the same corner the placement holds.
    QCOMPARE(dialog.pos() == place, applied);
    QCOMPARE(dialog.windowState(), Qt::WindowNoState);  // opens the way the program started
    dialog.reject();
  }

  void exitStoresTheShowState_data() {
    QTest::addColumn<bool>("maximised");
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("showCommand");
    QTest::newRow("normal") << false << 0 << 1;
    QTest::newRow("maximised") << true << 2 << 3;
  }

  // Covers the first two fields for both show states. The frame fields are checked for the normal
  // window alone, where the place set by move() is known.
  void exitStoresTheShowState() {
    QFETCH(bool, maximised);
    QFETCH(int, flags);
    QFETCH(int, showCommand);
    CMorvaneDlg dialog;
    dialog.move(kStoredPlace);
    if (maximised) {
      dialog.showMaximized();
    } else {
      dialog.show();
    }
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // Measured with the frame while the window is still open, because reject() hides it.
    const QSize size = dialog.frameGeometry().size();
    dialog.reject();
    const QStringList fields = Fields(m_profile.Get("WindowPos"));
    QCOMPARE(fields.size(), 10);
    QCOMPARE(fields[0].toInt(), flags);
    QCOMPARE(fields[1].toInt(), showCommand);
    if (!maximised) {
      // The normal frame, right and bottom just outside it.
      QCOMPARE(fields[6].toInt(), kStoredPlace.x());
      QCOMPARE(fields[7].toInt(), kStoredPlace.y());
      // Right is left plus width, not the last pixel inside: a frame 300 wide at x 37 stores 337.
      // Using QRect::right() here would be one too small.
      QCOMPARE(fields[8].toInt(), kStoredPlace.x() + size.width());
      QCOMPARE(fields[9].toInt(), kStoredPlace.y() + size.height());
    }
  }

  // The profile starts empty, so the second dialog can get this place just from what the first one
  // stored. It checks that the written format is one the reader accepts.
  void storedPlacementComesBackAtTheNextStart() {
    {
      CMorvaneDlg dialog;
      dialog.move(kStoredPlace);
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      dialog.reject();
    }
    CMorvaneDlg again;
    again.show();
    QVERIFY(QTest::qWaitForWindowExposed(&again));
    QCOMPARE(again.pos(), kStoredPlace);
    again.reject();
  }

 private:
  TemporaryProfile m_profile;
  QStringList m_boxes;
};

QTEST_MAIN(ProfileTest)
#include "profile_test.moc"
#include "own_shared_state.h"
