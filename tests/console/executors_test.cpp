// The executors against the emulated device: what they put into the buffers, what the
// device receives, and what the user is told. Dialog outcomes are preset through the prompts.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>
#include <cstring>
#include <atomic>
#include <chrono>
#include <numeric>
#include <thread>

#include <unistd.h>

#include "console/command_runner.h"
#include "console/command_set.h"
#include "console/executor_context.h"
#include "console/link_settings.h"
#include "console/message_box.h"
#include "console/set_time_executor.h"
#include "console/tray_notice.h"
#include "console/user_prompts.h"
#include "emulated_device.h"

using namespace morvane;

class ExecutorsTest : public QObject {
  Q_OBJECT

  std::string m_shared;
  std::unique_ptr<vsim::DeviceServer> m_device;
  QWidget m_owner;
  std::unique_ptr<CTovCmdSet> m_set;
  QString m_deviceName;
  QString m_pcPath;
  QStringList m_boxes;  // texts of the boxes shown, in order
  MessageBoxAnswer m_answer = MessageBoxAnswer::kOk;

  ExecutorContext Context() { return ExecutorContext{m_set.get(), nullptr, &m_owner, &m_deviceName, &m_pcPath}; }
  void Run(int slot) { RunCommand(Context(), slot); }
  uint32_t Requests() {
    const vsim::DeviceCounters counters = m_device->Counters();
    return std::accumulate(counters.requests.begin(), counters.requests.end(), 0u);
  }
  // The name dialog answers OK with text1 (and text2 when given), or Cancel.
  void AnswerNames(bool ok, const QString& text1 = {}, const QString& text2 = {}) {
    TheUserPrompts().names = [=](const NameQuestion& question) {
      NameAnswer answer{ok, question.texts};
      if (!text1.isNull()) answer.texts.text1 = text1;
      if (!text2.isNull()) answer.texts.text2 = text2;
      return answer;
    };
  }

 private slots:
  void initTestCase() {
    const bool started = StartEmulatedDevice(m_device, "/q417tov32-executors", m_shared);
    QVERIFY2(started, m_device->Error().c_str());
    m_set = std::make_unique<CTovCmdSet>(&m_owner);
    for (int slot = 0; slot < kCommandRows; ++slot) m_set->m_slots[slot]->m_viewMode = 5;
    MessageBoxes::SetResponder([this](const MessageBoxRequest& request) {
      m_boxes << request.text;
      return request.buttons == MessageBoxRequest::Buttons::kYesNo ? m_answer : MessageBoxAnswer::kOk;
    });
    QCOMPARE(m_set->m_slots[kSlotConnect]->Execute(), 0);
  }

  void init() {
    m_boxes.clear();
    m_answer = MessageBoxAnswer::kOk;
    TheUserPrompts() = UserPrompts{};
    m_device->SetFaults({});
  }

  void cleanupTestCase() {
    // The responder captures this, so it goes before the object does. The disconnect that follows
    // runs the command directly, not through RunCommand.
    MessageBoxes::SetResponder({});
    m_set->m_slots[kSlotDisconnect]->Execute();
    m_set.reset();
    m_device->Stop();
    RemoveSharedState(m_shared);
  }

  void connectSetsTheLinkStatusTitle() {
    Run(kSlotConnect);
    // Port 1 and baud code 4 are the link defaults that constructing the set put in place.
    QCOMPARE(m_owner.windowTitle(), QStringLiteral("Connect Port1,Baud4"));
    QVERIFY(m_boxes.first().startsWith(QStringLiteral("Completed!!  : 0")));
  }

  void setTimeSendsPackedDigits_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("announced");
    QTest::addColumn<vsim::CalendarTime>("onDevice");
    QTest::newRow("1999") << "991231235958"
                          << "1999.12.31 23:59:58" << vsim::CalendarTime{1999, 12, 31, 23, 59, 58};
    QTest::newRow("2000") << "000101000000"
                          << "2000. 1. 1  0:00:00" << vsim::CalendarTime{2000, 1, 1, 0, 0, 0};
  }
  void setTimeSendsPackedDigits() {
    QFETCH(QString, digits);
    QFETCH(QString, announced);
    QFETCH(vsim::CalendarTime, onDevice);
    QString prefilled;
    TheUserPrompts().names = [&](const NameQuestion& question) {
      prefilled = question.texts.text1;
      return NameAnswer{true, {digits, question.texts.text2}};
    };
    Run(kSlotSetTime);
    QCOMPARE(prefilled.size(), 12);
    QCOMPARE(m_boxes.value(0), QStringLiteral("Edit=") + digits + QStringLiteral("\nSetbuff=") + announced);
    QVERIFY(m_boxes.value(1).startsWith(QStringLiteral("Completed!!  : 0")));
    vsim::CalendarTime now;
    m_device->WithDevice([&](vsim::Device& d) { now = d.State().clock.Now(); });
    // The clock runs on; a second may have passed.
    now.second = onDevice.second;
    QCOMPARE(now, onDevice);
  }

  void shortTimeTextKeepsThePrefilledTail() {
    uint8_t out[6] = {};
    // Only four digits are typed over a twelve-digit text. They fill the first two pairs, the
    // string's terminator takes the place of the fifth digit, and everything after it is still the
    // old text.
    PackTimeDigits("0506", "991231235958", out);
    // The terminator lands on the third pair: (0 - 3) * 16 + '1' wraps modulo 256.
    QCOMPARE(out[0], uint8_t(0x05));
    QCOMPARE(out[1], uint8_t(0x06));
    // In numbers: (0 - 3) * 16 is -48, and '1', the sixth prefilled digit, is 49, so the byte is
    // 1.
    QCOMPARE(out[2], uint8_t(((0 - 3) * 16 + '1') & 0xFF));
    // The fourth pair lies beyond the terminator and is the prefilled "23".
    QCOMPARE(out[3], uint8_t(0x23));
  }

  void queriesShowTheirAnswer_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("year");
    QTest::addColumn<QString>("text");
    QTest::newRow("2050") << int(kSlotGetTime) << 2050 << "2050. 6. 7  8:09:10";
    // The device is set to 2051 but the answer reads 1951, while 2050 in the row above is shown as
    // it is: the shown years turn over between 50 and 51.
    QTest::newRow("1951") << int(kSlotGetTime) << 2051 << "1951. 6. 7  8:09:10";
    // The same value in both bases: 4 * 256 + 13 * 16 + 2 = 1234.
    QTest::newRow("power") << int(kSlotGetPower) << 0 << "Power(dec) : 1234\nPower(hex) : 4D2";
    // The version bytes are 0x01 and 0xFF. They are shown as signed numbers, so 0xFF comes out as
    // -1.
    QTest::newRow("version") << int(kSlotVersion) << 0 << "Version : 1.-1";
  }
  void queriesShowTheirAnswer() {
    QFETCH(int, slot);
    QFETCH(int, year);
    QFETCH(QString, text);
    m_device->WithDevice([&](vsim::Device& d) {
      d.State().power = 1234;
      d.State().version[0] = 0x01;
      d.State().version[1] = 0xFF;
      // Year 0 marks the rows that do not concern the clock and leaves it running as it was.
      if (year) d.State().clock.Set(vsim::CalendarTime{year, 6, 7, 8, 9, 10});
    });
    Run(slot);
    QCOMPARE(m_boxes.size(), 1);
    // A second may pass between setting and reading the clock.
    if (slot == kSlotGetTime) QCOMPARE(m_boxes[0].left(text.size() - 2), text.left(text.size() - 2));
    else QCOMPARE(m_boxes[0], text);
  }

  void checkDiskReports_data() {
    QTest::addColumn<int>("findings");
    QTest::addColumn<QString>("report");
    QTest::newRow("none") << 0 << "No probrem. Good condition.\n\ndestroy cluster=4,float cluster=9";
    // Each finding becomes one line, its text chosen by the code: 2 gives the overlap text and 3
    // the illegal link text. The cluster counts follow, as they do when nothing was found.
    QTest::newRow("two") << 2
                         << "\\A.TXT => files are overlaped.\n\\B.TXT => Illegal link the FAT \n"
                            "destroy cluster=4,float cluster=9";
  }
  void checkDiskReports() {
    QFETCH(int, findings);
    QFETCH(QString, report);
    m_device->UpdateFaults([&](vsim::Faults& f) {
      if (findings) f.checkDisk.findings = {{2, "\\A.TXT"}, {3, "\\B.TXT"}};
      f.checkDisk.destroyedClusters = 4;
      f.checkDisk.floatingClusters = 9;
    });
    // The step counter lives in the device and survives a run; starting from 0 makes the check
    // begin with the first finding.
    m_device->WithDevice([](vsim::Device& d) { d.State().checkDiskStep = 0; });
    Run(kSlotChkdisk);
    // The whole check ends in a single box, however many findings were gathered on the way.
    QCOMPARE(m_boxes, QStringList{report});
  }

  // The device stops answering the step after the first finding: the findings gathered so
  // far are dropped and only the result text is shown.
  void checkDiskFailureAfterFindingsShowsOnlyTheResult() {
    m_device->UpdateFaults([&](vsim::Faults& f) {
      f.checkDisk.findings = {{2, "\\A.TXT"}, {3, "\\B.TXT"}};
      // Time for the watcher to cut the line before the next request comes.
      f.responseDelayMs = 300;
    });
    m_device->WithDevice([](vsim::Device& d) { d.State().checkDiskStep = 0; });
    m_set->m_slots[kSlotChkdisk]->m_viewMode = 1;
    std::atomic<bool> stop = false;
    std::thread watcher([&] {
      while (!stop) {
        size_t step = 0;
        m_device->WithDevice([&](vsim::Device& d) { step = d.State().checkDiskStep; });
        if (step >= 1) {
          m_device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
          return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    });
    Run(kSlotChkdisk);
    stop = true;
    watcher.join();
    m_set->m_slots[kSlotChkdisk]->m_viewMode = 5;
    QCOMPARE(m_set->m_slots[kSlotChkdisk]->m_result, -5);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("Timeout :-5")});
    // The first finding did arrive before the line went quiet.
    QCOMPARE(QByteArray(m_set->m_param1), QByteArray("\\A.TXT"));
    // When the time limit and a resend of the request fell on one tick, the device still has
    // the resent request's delayed response queued: it goes into the cut line before the line
    // is mended, or it would arrive in the middle of the next command.
    for (int wait = 0; wait < 300; ++wait) {
      bool pending = false;
      m_device->WithDevice([&](vsim::Device& d) { pending = d.NextEventMs().has_value(); });
      if (!pending) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_device->SetFaults({});
    // Where the time limit caught the device depends on the machine's load: ending the link
    // and negotiating again leaves the next tests a device in a known state.
    Run(kSlotDisconnect);
    Run(kSlotConnect);
    QVERIFY2(m_boxes.last().startsWith(QStringLiteral("Completed!!  : 0")),
             qPrintable(m_boxes.join(QStringLiteral(" | "))));
  }

  void directoryListing_data() {
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("silent");
    QTest::newRow("empty listing") << true << false;
    QTest::newRow("no answer") << true << true;
    QTest::newRow("cancel") << false << false;
  }
  void directoryListing() {
    QFETCH(bool, ok);
    QFETCH(bool, silent);
    m_device->WithDevice([](vsim::Device& d) { d.State().disk.MakeDirectory("\\EMPTY"); });
    if (silent) m_device->UpdateFaults([](vsim::Faults& f) { f.silent = true; });
    // The same view mode for all three rows, although only the silent one runs into the time
    // limit.
    m_set->m_slots[kSlotDirInfo]->m_viewMode = 1;
    bool noticeWhileAsked = false;
    TheUserPrompts().names = [&](const NameQuestion& question) {
      // Sampled inside the prompt, as that is the only moment the test has control while the
      // dialog would be open. The notice must be there then and be gone after the run, whether it
      // succeeded, failed or was cancelled.
      noticeWhileAsked = TrayNotice::Active() != nullptr;
      return NameAnswer{ok, {QStringLiteral("\\EMPTY\\*.*"), question.texts.text2}};
    };
    // -1 stands for a listing that was never shown, which keeps it apart from one shown with 0
    // entries.
    int listed = -1;
    TheUserPrompts().listing = [&](const ListingView& listing) { listed = listing.count; };
    const uint32_t before = Requests();
    Run(kSlotDirInfo);
    // Set back before the checks, since a failing check leaves the test at once.
    m_set->m_slots[kSlotDirInfo]->m_viewMode = 5;
    QVERIFY(noticeWhileAsked);
    QVERIFY(!TrayNotice::Active());
    // Three outcomes: a cancel sends no request and shows no listing; a silent device gives one
    // box and no listing; an empty directory opens the listing with 0 entries and shows no box.
    if (!ok) {
      QCOMPARE(Requests(), before);
      QCOMPARE(listed, -1);
    } else if (silent) {
      QCOMPARE(listed, -1);
      QCOMPARE(m_boxes.size(), 1);
    } else {
      QCOMPARE(listed, 0);
      QVERIFY(m_boxes.isEmpty());
    }
  }

  void formatNoSendsNothingAndKeepsTheChoice() {
    m_answer = MessageBoxAnswer::kNo;
    m_set->m_formatLevel = 2;
    TheUserPrompts().format = [](const FormatQuestion&) { return FormatAnswer{true, {3, 0, -1}}; };
    const uint32_t before = Requests();
    Run(kSlotStdFormat);
    QCOMPARE(Requests(), before);
    QCOMPARE(m_boxes, QStringList{QStringLiteral("Format OK?\n\n           level 3")});
    QCOMPARE(m_set->m_formatLevel, 3);
  }

  void systemFileWriteTakes512Bytes_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("short") << 100;
    QTest::newRow("long") << 600;
  }
  void systemFileWriteTakes512Bytes() {
    QFETCH(int, size);
    QTemporaryDir dir;
    const QString path = dir.filePath("p.sys");
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char(i * 7);
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    file.close();
    TheUserPrompts().file = [&](const FileQuestion& q) {
      return q.kind == FileQuestion::Kind::kOpen ? path : QString();
    };
    const uint32_t before = Requests();
    Run(kSlotSetSysFile);
    vsim::SystemFile onDevice{};
    m_device->WithDevice([&](vsim::Device& d) { onDevice = d.State().sysFile; });
    if (size < 512) {
      QCOMPARE(m_boxes, QStringList{path + QStringLiteral(" ﾌｧｲﾙｻｲｽﾞｴﾗｰ")});
      QCOMPARE(Requests(), before);
    } else {
      QVERIFY(m_boxes.isEmpty());
      QCOMPARE(QByteArray(reinterpret_cast<const char*>(onDevice.data()), 512), bytes.left(512));
    }
  }

  void systemFileReadWritesTheChosenFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath("got.sys");
    TheUserPrompts().file = [&](const FileQuestion& q) {
      return q.kind == FileQuestion::Kind::kSaveAs ? path : QString();
    };
    Run(kSlotGetSysFile);
    QVERIFY(m_boxes.isEmpty());
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.size(), 512);
    const QString unwritable = dir.filePath("none/got.sys");
    TheUserPrompts().file = [&](const FileQuestion&) { return unwritable; };
    Run(kSlotGetSysFile);
    QCOMPARE(m_boxes, QStringList{unwritable + QStringLiteral(" ｵｰﾌﾟﾝｴﾗｰ")});
  }

  void downloadOpensWithTheRememberedPath() {
    QTemporaryDir dir;
    const QString local = dir.filePath("A.BIN");
    m_device->WithDevice([](vsim::Device& d) { d.State().disk.WriteFile("\\A.BIN", {1, 2, 3}, 0x2821, 0, 0x20); });
    // The path and the device name disagree on purpose: the dialog must offer A.BIN, the file part
    // of the path, and not OTHER.
    m_pcPath = local;
    m_deviceName = QStringLiteral("OTHER");
    QString text1, text2;
    TheUserPrompts().names = [&](const NameQuestion& question) {
      text1 = question.texts.text1;
      text2 = question.texts.text2;
      return NameAnswer{true, {QStringLiteral("\\A.BIN"), question.texts.text2}};
    };
    Run(kSlotDownload);
    QCOMPARE(text1, QStringLiteral("A.BIN"));
    QCOMPARE(text2, local);
    // The command also moves the current directory to the folder of the PC path. The expected side
    // is canonical because a temporary folder may be reached through a symbolic link, which the
    // current path would show resolved.
    QCOMPARE(QDir::currentPath() + QLatin1Char('/'), QDir(dir.path()).canonicalPath() + QLatin1Char('/'));
    QVERIFY(m_boxes.value(0).startsWith(QStringLiteral("Completed!!  : 0")));
    QCOMPARE(QFile(local).size(), 3);
    // The name accepted in the dialog replaces the remembered one.
    QCOMPARE(m_deviceName, QStringLiteral("\\A.BIN"));
  }

  void cancelCallsNothingButKeepsTheNames() {
    m_deviceName = QStringLiteral("\\KEEP");
    m_pcPath.clear();
    TheUserPrompts().names = [](const NameQuestion& question) {
      // Cancelled, but with a changed first text, as if the user had typed a name before pressing
      // Cancel.
      return NameAnswer{false, {QStringLiteral("\\CHOSEN"), question.texts.text2}};
    };
    const uint32_t before = Requests();
    Run(kSlotDeleteFile);
    QCOMPARE(Requests(), before);
    QVERIFY(m_boxes.isEmpty());
    // The typed name is remembered despite the cancel, so \KEEP is gone.
    QCOMPARE(m_deviceName, QStringLiteral("\\CHOSEN"));
  }

  void japaneseDeviceNamesGoAsCp932() {
    // Names from earlier tests stay in this member, so it is emptied here.
    m_deviceName.clear();
    AnswerNames(true, QStringLiteral("\\データ"));
    Run(kSlotMakeDir);
    QVERIFY(m_boxes.value(0).startsWith(QStringLiteral("Completed!!  : 0")));
    // The buffer holds the converted name: one byte for the backslash and two for each of the
    // three characters, seven bytes before the terminator.
    QCOMPARE(QByteArray(m_set->m_param1), QByteArray("\\\x83\x66\x81\x5b\x83\x5e"));
  }
};

QTEST_MAIN(ExecutorsTest)
#include "executors_test.moc"
