// The exports in a Qt process: the progress dialog runs modally, its cancel button ends the
// command, and the results are the same as without a QApplication.
#include <QApplication>
#include <QWindow>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <unistd.h>

#include "emulated_device.h"
#include "gui/dialog_probe.h"
#include "q417tov32.h"

class ProgressDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const bool started = StartEmulatedDevice(m_device, "/q417tov32-gui", m_shared);
    QVERIFY2(started, m_device->Error().c_str());
  }

  void cleanupTestCase() {
    int32_t result = 0;
    // Faults are cleared first, or a silent device would leave u_end unanswered. The result is
    // ignored because the port may already be closed.
    m_device->SetFaults({});
    u_end(nullptr, 1, 2, 4, &result);
    m_device->Stop();
    RemoveSharedState(m_shared);
  }

  void exportsRunInsideTheDialog_data() {
    QTest::addColumn<int>("viewMode");
    QTest::newRow("texts") << -2;
    QTest::newRow("bar") << -1;
    QTest::newRow("minimised") << 0;
    QTest::newRow("limit") << 3;
  }

  void exportsRunInsideTheDialog() {
    QFETCH(int, viewMode);
    QWidget owner;
    owner.show();
    QString caption;
    bool minimised = false;
    QTimer probe;
    connect(&probe, &QTimer::timeout, [&] {
      if (auto* dialog = q417::test::RunningDialog()) {
        caption = dialog->windowTitle();
        minimised = dialog->windowState() & Qt::WindowMinimized;
      }
    });
    probe.start(1);
    // Slow enough answers that the probe sees each dialog even on a loaded machine.
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 400; });
    int32_t result = 99;
    QCOMPARE(u_nego(&owner, 1, viewMode, 4, &result), 0);
    char version[8] = {};
    QCOMPARE(u_ver(&owner, 1, viewMode, 4, version, &result), 0);
    QCOMPARE(result, 0);
    QCOMPARE(version[0], char(vsim::kDefaultVersion[0]));
    QCOMPARE(u_end(&owner, 1, viewMode, 4, &result), 0);
    m_device->SetFaults({});
    QCOMPARE(caption, QStringLiteral("Communicate with Vantrel"));
    QCOMPARE(minimised, viewMode >= 0);
  }

  void cancelButtonEndsANegotiationAtOnce() {
    m_device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
    bool clicked = false;
    QTimer clicker;
    connect(&clicker, &QTimer::timeout, [&] {
      auto* dialog = q417::test::RunningDialog();
      if (!dialog || clicked) return;
      for (auto* button : dialog->findChildren<QPushButton*>()) {
        if (button->isEnabled()) {
          button->click();
          clicked = true;
        }
      }
    });
    clicker.start(50);
    int32_t result = 0;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(u_nego(nullptr, 1, -2, 4, &result), -1);
    QVERIFY(clicked);
    QCOMPARE(result, -3);
    QVERIFY(timer.elapsed() < 2000);
    m_device->SetFaults({});
    char version[8];
    QCOMPARE(u_ver(nullptr, 1, 2, 4, version, &result), -1);
    QCOMPARE(result, -1);  // the cancelled negotiation closed the port
  }

  // While a call runs, the windows open before it take no input: a click on a button of the
  // owner and keys on it are dropped, a close from the window manager refused. Input to the
  // dialog itself still counts, and the owner takes input again afterwards.
  void windowsOpenBeforeTheCallTakeNoInput() {
    int32_t result = 0;
    QCOMPARE(u_nego(nullptr, 1, 5, 4, &result), 0);
    QWidget owner;
    auto* button = new QPushButton(QStringLiteral("B"), &owner);
    owner.show();
    QVERIFY(QTest::qWaitForWindowExposed(&owner));
    int clicks = 0;
    connect(button, &QPushButton::clicked, [&] { ++clicks; });
    bool closeAccepted = true, sawDialog = false, tried = false;
    QTimer prober;
    connect(&prober, &QTimer::timeout, [&] {
      if (tried || !q417::test::RunningDialog()) return;
      tried = sawDialog = true;
      QTest::mouseClick(button, Qt::LeftButton);
      QTest::keyClick(button, Qt::Key_Space);
      // As the window manager's close box asks it.
      owner.windowHandle()->close();
      closeAccepted = !owner.isVisible();
    });
    prober.start(20);
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 500; });
    char version[8];
    QCOMPARE(u_ver(&owner, 1, -2, 4, version, &result), 0);
    m_device->SetFaults({});
    prober.stop();
    QVERIFY(sawDialog);
    QCOMPARE(clicks, 0);
    QVERIFY(!closeAccepted);
    QVERIFY(owner.isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks, 1);
  }

  void reentrantCallFromTheDialogLoopIsBusy() {
    int32_t inner = 0;
    // Fires in the outer call's event loop. The silent device keeps u_nego waiting past 100 ms, so
    // u_ver starts while it is still running and gets -6, and the outer call still ends with its
    // own -5.
    QTimer::singleShot(100, [&] {
      char version[8];
      u_ver(nullptr, 1, 2, 4, version, &inner);
    });
    m_device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
    int32_t result = 0;
    u_nego(nullptr, 1, 1, 4, &result);
    m_device->SetFaults({});
    QCOMPARE(result, -5);
    QCOMPARE(inner, -6);
  }

 private:
  std::string m_shared;
  std::unique_ptr<vsim::DeviceServer> m_device;
};

QTEST_MAIN(ProgressDialogTest)
#include "progress_dialog_test.moc"
