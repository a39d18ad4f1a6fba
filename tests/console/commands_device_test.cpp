// The commands against the emulated device: the table's bindings reach the right exports
// with the buffers and words where those exports expect them.
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <cstring>
#include <set>

#include <unistd.h>

#include "console/command_set.h"
#include "console/link_settings.h"
#include "emulated_device.h"

using namespace morvane;

class CommandsDeviceTest : public QObject {
  Q_OBJECT

  std::string m_shared;
  std::unique_ptr<vsim::DeviceServer> m_device;
  QWidget m_owner;
  std::unique_ptr<CTovCmdSet> m_set;

  // Gives what Execute returns, which is not always the result code: a directory listing returns
  // its entry count, while the code, 0 on success, is read through ResultOf.
  int32_t Run(int slot) { return m_set->m_slots[slot]->Execute(); }
  int32_t ResultOf(int slot) const { return m_set->m_slots[slot]->m_result; }
  // The text and its terminator must fit the buffer, as strcpy takes no length.
  void Put(char* buffer, const char* text) { std::strcpy(buffer, text); }

 private slots:
  void initTestCase() {
    const bool started = StartEmulatedDevice(m_device, "/q417tov32-console", m_shared);
    QVERIFY2(started, m_device->Error().c_str());
    m_owner.show();
    m_set = std::make_unique<CTovCmdSet>(&m_owner);
    // Short waits keep the run quick; every call still goes through the progress dialog.
    for (int slot = 0; slot < kCommandRows; ++slot) m_set->m_slots[slot]->m_viewMode = 5;
    QCOMPARE(Run(kSlotConnect), 0);
    QCOMPARE(ResultOf(kSlotConnect), 0);
  }

  void cleanupTestCase() {
    // Faults go first, so that the disconnect below gets its answer. The set is released only
    // after that, because the command belongs to it.
    m_device->SetFaults({});
    QCOMPARE(Run(kSlotDisconnect), 0);
    m_set.reset();
    m_device->Stop();
    RemoveSharedState(m_shared);
  }

  void queriesFillTheFirstBufferAndTheValueWord() {
    QCOMPARE(Run(kSlotVersion), 0);
    // Compared over the full length of the version, so a zero byte in it would not end the check
    // early.
    QVERIFY(std::memcmp(m_set->m_param1, vsim::kDefaultVersion.data(), vsim::kDefaultVersion.size()) == 0);
    // Cleared so that a value left by an earlier command cannot pass for the answer.
    m_set->m_value = 0;
    QCOMPARE(Run(kSlotGetPower), 0);
    QCOMPARE(m_set->m_value, vsim::kDefaultPower);
  }

  // A call whose progress window is hidden or minimised shows the busy cursor over its
  // owner for as long as it runs, and gives the owner's cursor back; a shown one does not.
  void hiddenCallsShowTheBusyCursor_data() {
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<bool>("busy");
    QTest::newRow("hidden 0") << 0 << true;
    QTest::newRow("timeout 5") << 5 << true;
    QTest::newRow("dialog -2") << -2 << false;
    QTest::newRow("bar -1") << -1 << false;
  }

  void hiddenCallsShowTheBusyCursor() {
    QFETCH(int, viewMode);
    QFETCH(bool, busy);
    m_owner.setCursor(Qt::PointingHandCursor);
    m_set->m_slots[kSlotVersion]->m_viewMode = viewMode;
    m_device->UpdateFaults([](vsim::Faults& f) { f.responseDelayMs = 300; });
    int busySamples = 0, samples = 0;
    QTimer sampler;
    connect(&sampler, &QTimer::timeout, [&] {
      ++samples;
      if (m_owner.cursor().shape() == Qt::WaitCursor) ++busySamples;
    });
    sampler.start(20);
    QCOMPARE(Run(kSlotVersion), 0);
    sampler.stop();
    m_device->SetFaults({});
    m_set->m_slots[kSlotVersion]->m_viewMode = 5;
    QVERIFY(samples > 5);
    QCOMPARE(busySamples, busy ? samples : 0);
    QCOMPARE(m_owner.cursor().shape(), Qt::PointingHandCursor);
    m_owner.unsetCursor();
  }

  void fileCommandsWorkOnTheDeviceAndReportItsErrors() {
    QTemporaryDir local;
    QVERIFY(local.isValid());
    const QByteArray localPath = QFile::encodeName(local.filePath("up.txt"));
    QFile file(local.filePath("up.txt"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("seven b");
    // Closing flushes the seven bytes to disk before the upload opens the file by its path.
    file.close();

    Put(m_set->m_param1, "\\WORK");
    QCOMPARE(Run(kSlotMakeDir), 0);
    Put(m_set->m_param1, localPath.constData());
    Put(m_set->m_param2, "\\WORK\\A.TXT");
    QCOMPARE(Run(kSlotUpload), 0);
    Put(m_set->m_param1, "\\WORK\\A.TXT");
    Put(m_set->m_param2, "\\WORK\\B.TXT");
    QCOMPARE(Run(kSlotCopyFile), 0);
    std::optional<std::vector<uint8_t>> copied;
    m_device->WithDevice([&](vsim::Device& d) { copied = d.State().disk.Contents("\\WORK\\B.TXT"); });
    QVERIFY(copied);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(copied->data()), copied->size()), QByteArray("seven b"));

    Put(m_set->m_param1, "\\WORK\\*.*");
    // For a listing the argument word carries the capacity of the second buffer.
    m_set->m_argWord = CTovCmdSet::kParam2Size;
    const int32_t count = Run(kSlotDirInfo);
    QCOMPARE(ResultOf(kSlotDirInfo), 0);
    QVERIFY(count > 0);
    std::set<std::string> names;
    // Entries lie back to back, with the zero-terminated name 9 bytes into each: the name of entry
    // 1 starts at Q417_DIR_ENTRY_SIZE + 9.
    for (int i = 0; i < count; ++i) names.insert(m_set->m_param2 + i * Q417_DIR_ENTRY_SIZE + 9);
    QVERIFY(names.count("A.TXT") && names.count("B.TXT"));
    uint32_t freeBytes = 0;
    m_device->WithDevice([&](vsim::Device& d) { freeBytes = d.State().disk.FreeBytes(); });
    QCOMPARE(m_set->m_value, int32_t(freeBytes));

    Put(m_set->m_param1, "\\NOWHERE");
    QVERIFY(Run(kSlotChangeDir) != 0);
    QCOMPARE(ResultOf(kSlotChangeDir), 3);
    QCOMPARE(m_set->ResultText(kSlotChangeDir), QStringLiteral("Path name is wrong. : 3"));
  }

  // The longest problem name the library delivers fills the first buffer to its last byte.
  void chkdiskStepsThroughFindingsIntoTheGeometryWords() {
    // The backslash counts too, so one plus kMaxNameLength - 1 letters makes a name of exactly the
    // maximum length.
    const std::string longName = "\\" + std::string(vsim::CheckDiskScript::kMaxNameLength - 1, 'N');
    m_device->UpdateFaults([&](vsim::Faults& f) {
      f.checkDisk.findings = {{2, "\\A.TXT"}, {1, longName}};
      f.checkDisk.destroyedClusters = 4;
      f.checkDisk.floatingClusters = 9;
    });
    m_set->m_geometry = {};
    // The argument word may still hold the buffer size from the listing test.
    m_set->m_argWord = 0;
    // Each run delivers one finding: it returns 1, with the finding's code in block and its name
    // in the first buffer. Once the two findings are used up, the third run returns 0 and puts the
    // destroyed and floating cluster counts in sector and cluster.
    QCOMPARE(Run(kSlotChkdisk), 1);
    QCOMPARE(m_set->m_geometry.block, 2);
    QCOMPARE(QByteArray(m_set->m_param1), QByteArray("\\A.TXT"));
    QCOMPARE(Run(kSlotChkdisk), 1);
    QCOMPARE(m_set->m_geometry.block, 1);
    QCOMPARE(std::string(m_set->m_param1), longName);
    QCOMPARE(Run(kSlotChkdisk), 0);
    QCOMPARE(ResultOf(kSlotChkdisk), 0);
    QCOMPARE(m_set->m_geometry.sector, 4);
    QCOMPARE(m_set->m_geometry.cluster, 9);
    m_device->SetFaults({});
  }
};

QTEST_MAIN(CommandsDeviceTest)
#include "commands_device_test.moc"
