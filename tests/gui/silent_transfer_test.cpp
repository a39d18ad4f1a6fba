// A download whose device falls silent after two blocks, in the progress dialog of a Qt
// process and in real time: the give-up about 50 s later ends the dialog by itself.
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "emulated_device.h"
#include "gui/dialog_probe.h"
#include "q417tov32.h"

using q417::test::DialogProbe;
using q417::test::RunningDialog;

class SilentTransferTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    const bool started = StartEmulatedDevice(m_device, "/q417tov32-gui-silent", m_shared);
    QVERIFY2(started, m_device->Error().c_str());
    m_device->WithDevice(
        [](vsim::Device& d) { d.State().disk.AddFile("\\BIG.BIN", std::vector<uint8_t>(5000, 1), 0x5A92, 0x6000); });
    int32_t result = 0;
    QCOMPARE(u_nego(nullptr, 1, 5, 4, &result), 0);
  }

  void cleanupTestCase() {
    int32_t result = 0;
    m_device->SetFaults({});
    u_end(nullptr, 1, 2, 4, &result);
    m_device->Stop();
    RemoveSharedState(m_shared);
  }

  void giveUpEndsTheDialog() {
    m_device->UpdateFaults([](vsim::Faults& f) { f.silentAfterBlock = 2; });
    // A folder of its own that goes with the test, however it ends.
    const QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QByteArray path = QFile::encodeName(folder.filePath(QStringLiteral("BIG.BIN")));
    const char* local = path.constData();
    DialogProbe probe;
    int32_t result = 0;
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(u_download(nullptr, 1, -1, 4, "\\BIG.BIN", local, &result), -1);
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(result, -1);
    QVERIFY2(elapsed > 48000 && elapsed < 53000, qPrintable(QString::number(elapsed)));
    QVERIFY(probe.first.found);
    QVERIFY(probe.first.barShown);
    QVERIFY(!RunningDialog());

    m_device->SetFaults({});
    char version[8];
    QCOMPARE(u_ver(nullptr, 1, -1, 4, version, &result), 0);
  }

 private:
  std::string m_shared;
  std::unique_ptr<vsim::DeviceServer> m_device;
};

QTEST_MAIN(SilentTransferTest)
#include "silent_transfer_test.moc"
