// What the exports show in their progress dialog, end to end against the emulator: texts and
// clip by command and ViewMode, the start frames of successive listings, the cancel texts,
// and the close box, which cancels in every ViewMode.
#include <QElapsedTimer>
#include <QtTest>

#include <unistd.h>

#include "emulated_device.h"
#include "gui/dialog_probe.h"
#include "q417tov32.h"

using q417::test::DialogProbe;
using q417::test::DialogView;
using q417::test::RunningDialog;
using q417::test::ViewOf;

namespace {

enum Export { kVer, kReset, kDel };

constexpr int kClipDevice = 127;
constexpr int kNoClip = 0;
constexpr char kLongPath[] = "\\DATA\\LONGDIRECTORYNAME\\FILE.TXT";

int32_t Call(Export which, int32_t viewMode, int32_t* result) {
  char version[8];
  switch (which) {
    case kVer:
      return u_ver(nullptr, 1, viewMode, 4, version, result);
    case kReset:
      return u_reset(nullptr, 1, viewMode, 4, result);
    case kDel:
      return u_del(nullptr, 1, viewMode, 4, kLongPath, result);
  }
  return 0;
}

}  // namespace

class ExportPresentationTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const bool started = StartEmulatedDevice(m_device, "/q417tov32-gui-texts", m_shared);
    QVERIFY2(started, m_device->Error().c_str());
  }

  // Every case starts with the link up and a device that behaves.
  void init() {
    m_device->SetFaults({});
    int32_t result = 0;
    QCOMPARE(u_nego(nullptr, 1, 2, 4, &result), 0);
  }

  void cleanupTestCase() {
    int32_t result = 0;
    m_device->SetFaults({});
    u_end(nullptr, 1, 2, 4, &result);
    m_device->Stop();
    RemoveSharedState(m_shared);
  }

  void exportsShowTheirTexts_data() {
    QTest::addColumn<int>("which");
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<bool>("upperShown");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<int>("clip");
    QTest::addColumn<bool>("minimised");
    const QString version = "Now getting version information.";
    const QString del = "Now deleting the file.   ";
    QTest::newRow("ver, texts") << int(kVer) << -2 << "" << true << version << false << kClipDevice << false;
    QTest::newRow("ver, bar") << int(kVer) << -1 << "" << false << version << true << kClipDevice << false;
    QTest::newRow("ver, minimised") << int(kVer) << 0 << "" << true << "" << true << kNoClip << true;
    QTest::newRow("ver, time limit") << int(kVer) << 1 << "" << true << "" << true << kNoClip << true;
    QTest::newRow("reset, texts") << int(kReset) << -2 << "" << true << "" << false << kClipDevice << false;
    QTest::newRow("del, texts: long path shortened")
        << int(kDel) << -2 << del << true << "... LONGDIRECTORYNAME\\FILE.TXT" << false << kClipDevice << false;
    QTest::newRow("del, bar: no name") << int(kDel) << -1 << "" << false << del << true << kClipDevice << false;
    QTest::newRow("del, minimised") << int(kDel) << 0 << "" << true << "" << true << kNoClip << true;
  }

  void exportsShowTheirTexts() {
    QFETCH(int, which);
    QFETCH(int, viewMode);
    QFETCH(QString, upper);
    QFETCH(bool, upperShown);
    QFETCH(QString, lower);
    QFETCH(bool, barShown);
    QFETCH(int, clip);
    QFETCH(bool, minimised);
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 100; });
    DialogProbe probe;
    int32_t result = 99;
    Call(Export(which), viewMode, &result);
    QVERIFY(result >= 0);  // the device answered; until it has a disk, u_del ends with its status
    const DialogView& seen = probe.first;
    QVERIFY(seen.found);
    QCOMPARE(seen.upper, upper);
    QCOMPARE(seen.upperShown, upperShown);
    QCOMPARE(seen.lower, lower);
    QCOMPARE(seen.barShown, barShown);
    QCOMPARE(seen.barValue, 0);
    QCOMPARE(seen.clip, clip);
    QCOMPARE(seen.playing, clip != kNoClip);
    QCOMPARE(seen.startFrame, 0);
    QCOMPARE(seen.minimised, minimised);
  }

  // The clip runs at its own pace while the command waits.
  void clipPlaysWhileTheCommandRuns() {
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 450; });
    DialogProbe probe;
    int32_t result = 99;
    Call(kVer, -2, &result);
    QCOMPARE(result, 0);
    QVERIFY(probe.last.found);
    QVERIFY2(probe.last.frame >= probe.first.frame + 2, qPrintable(QString::number(probe.last.frame)));
  }

  // The first listings of this process start the clip at 0, 15 and 0.
  void listingsStartAtAlternateFrames() {
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 100; });
    QList<int> frames;
    for (int i = 0; i < 3; ++i) {
      DialogProbe probe;
      int32_t result = 99;
      int32_t freeBytes = 0;
      u_dir(nullptr, 1, -2, 4, "\\*.*", nullptr, 0, &freeBytes, &result);
      QVERIFY(probe.first.found);
      QCOMPARE(probe.first.clip, kClipDevice);
      QCOMPARE(probe.first.upper, QStringLiteral("Now getting information...  "));
      QCOMPARE(probe.first.lower, QStringLiteral("\\*.*"));
      frames << probe.first.startFrame;
    }
    QCOMPARE(frames, (QList<int>{0, 15, 0}));
  }

  // Cancel while the device does not acknowledge: the texts change at once, the dialog stays
  // until the command has ended (at the next watchdog expiry) with -3.
  void cancelShowsItsTextUntilTheCommandEnds() {
    m_device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
    DialogView atCancel;
    DialogView later;
    QTimer::singleShot(700, [&] {
      QWidget* dialog = RunningDialog();
      if (!dialog) return;
      dialog->findChild<QPushButton*>(q417::ProgressDialog::kCancelName)->click();
      atCancel = ViewOf(dialog);
    });
    QTimer::singleShot(1200, [&] { later = ViewOf(RunningDialog()); });
    QElapsedTimer timer;
    timer.start();
    int32_t result = 0;
    QCOMPARE(Call(kVer, -2, &result), -1);
    QCOMPARE(result, -3);
    QVERIFY(timer.elapsed() < 3000);
    QVERIFY(atCancel.found);
    QCOMPARE(atCancel.upper, QStringLiteral("  "));
    QCOMPARE(atCancel.lower, QString(" ただ今，中断処理中です．"));
    QVERIFY(later.found);
    QCOMPARE(later.lower, atCancel.lower);
  }

  // The close box cancels whatever the ViewMode, also where the cancel button is disabled
  // (minimised) or the whole dialog is (the device acknowledged before the first tick), so a
  // wait with no time limit for a silent device can always be ended.
  void closeBoxCancels_data() {
    QTest::addColumn<bool>("negotiate");
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<int>("responseDelayMs");
    QTest::addColumn<bool>("dialogEnabled");
    QTest::addColumn<int>("withinMs");
    QTest::newRow("negotiation, minimised, silent device") << true << 0 << 0 << true << 1000;
    QTest::newRow("response wait, minimised") << false << 0 << 2300 << true << 2200;
    QTest::newRow("response wait, dialog still disabled") << false << -2 << 2300 << false << 2200;
  }

  void closeBoxCancels() {
    QFETCH(bool, negotiate);
    QFETCH(int, viewMode);
    QFETCH(int, responseDelayMs);
    QFETCH(bool, dialogEnabled);
    QFETCH(int, withinMs);
    int32_t result = 0;
    if (negotiate) {
      QCOMPARE(u_end(nullptr, 1, 2, 4, &result), 0);
      m_device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
    } else {
      m_device->UpdateFaults([=](vsim::Faults& f) { f.responseDelayMs = responseDelayMs; });
    }
    DialogView atClose;
    QTimer::singleShot(150, [&] {
      QWidget* dialog = RunningDialog();
      atClose = ViewOf(dialog);
      if (dialog) dialog->close();
    });
    QElapsedTimer timer;
    timer.start();
    const int32_t value = negotiate ? u_nego(nullptr, 1, viewMode, 4, &result) : Call(kVer, viewMode, &result);
    const qint64 elapsed = timer.elapsed();
    QVERIFY(atClose.found);
    QCOMPARE(atClose.minimised, viewMode >= 0);
    QVERIFY(!atClose.cancelEnabled);
    QCOMPARE(atClose.enabled, dialogEnabled);
    QCOMPARE(value, -1);
    QCOMPARE(result, -3);
    QVERIFY2(elapsed < withinMs, qPrintable(QString::number(elapsed)));
    // Let a late response go by before the next case.
    if (responseDelayMs > 0) QTest::qWait(responseDelayMs + 200 - int(elapsed));
  }

 private:
  std::string m_shared;
  std::unique_ptr<vsim::DeviceServer> m_device;
};

QTEST_MAIN(ExportPresentationTest)
#include "export_presentation_test.moc"
