// What the user reads after a command: the text for its result code (some codes mean
// something else on different commands) and the "result" box with both buffers.
#include <QtTest>
#include <cstring>

#include "console/command_set.h"
#include "console/message_box.h"
#include "console/result_text.h"
#include "common/cp932.h"
#include "common/result_texts.h"

using namespace morvane;

class ResultTextTest : public QObject {
  Q_OBJECT

  QList<MessageBoxRequest> m_boxes;

 private slots:
  void init() {
    m_boxes.clear();
    MessageBoxes::SetResponder([this](const MessageBoxRequest& request) {
      m_boxes.append(request);
      return MessageBoxAnswer::kOk;
    });
  }

  void cleanup() { MessageBoxes::SetResponder({}); }

  void textForCodeOnSlot_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    const QString number = QStringLiteral("TAMRIX Error :No=%1\nCheck the input value.");
    QTest::newRow("0") << int(kSlotDirInfo) << 0 << "Completed!!  : 0";
    QTest::newRow("-1") << int(kSlotConnect) << -1 << "Communication Error :-1";
    QTest::newRow("-2") << int(kSlotReset) << -2 << "Batteries low Error :-2";
    QTest::newRow("-3") << int(kSlotCopyFile) << -3 << "Cancel! :-3";
    QTest::newRow("-4") << int(kSlotFormat) << -4 << "BIOS Error :-4\nCheck Flush Memory";
    QTest::newRow("-5") << int(kSlotVersion) << -5 << "Timeout :-5";
    QTest::newRow("-6") << int(kSlotUpload) << -6 << "Communication port is busy. :-6\nOther Application work now!";
    QTest::newRow("-16") << int(kSlotGetTime) << -16 << "PC input value is wrong. :-16\nCheck the input value.";
    QTest::newRow("2 Copy File") << int(kSlotCopyFile) << 2 << "Original file name is wrong. : 2";
    QTest::newRow("2 download") << int(kSlotDownload) << 2 << "Original file name is wrong. : 2";
    QTest::newRow("2 upload") << int(kSlotUpload) << 2 << "Original file name is wrong. : 2";
    QTest::newRow("2 Delete File") << int(kSlotDeleteFile) << 2 << "File error! : 2";
    QTest::newRow("2 Rename") << int(kSlotRename) << 2 << "File error! : 2";
    QTest::newRow("2 Std format") << int(kSlotStdFormat) << 2 << "Flush Memory accese error. : 2";
    QTest::newRow("2 format...") << int(kSlotFormat) << 2 << "Flush Memory accese error. : 2";
    QTest::newRow("2 DIR info.") << int(kSlotDirInfo) << 2 << "directory read error. : 2";
    QTest::newRow("2 Get Time") << int(kSlotGetTime) << 2 << number.arg("  2");
    QTest::newRow("2 Change Dir.") << int(kSlotChangeDir) << 2 << number.arg("  2");
    QTest::newRow("3 Copy File") << int(kSlotCopyFile) << 3 << "Copy file name is wrong. : 3";
    QTest::newRow("3 download") << int(kSlotDownload) << 3 << "Copy file name is wrong. : 3";
    QTest::newRow("3 Make Dir.") << int(kSlotMakeDir) << 3 << "Path name is wrong. : 3";
    QTest::newRow("3 Remeve Dir.") << int(kSlotRemoveDir) << 3 << "Path name is wrong. : 3";
    QTest::newRow("3 Change Dir.") << int(kSlotChangeDir) << 3 << "Path name is wrong. : 3";
    QTest::newRow("3 Delete File") << int(kSlotDeleteFile) << 3 << number.arg("  3");
    QTest::newRow("5 Make Dir.") << int(kSlotMakeDir) << 5
                                 << "Memory over or\nalready exist the file/directory name. : 5";
    QTest::newRow("5 Remeve Dir.") << int(kSlotRemoveDir) << 5
                                   << "file is exist or\nno directory attribute or root directory. : 5";
    QTest::newRow("5 Change Dir.") << int(kSlotChangeDir) << 5 << number.arg("  5");
    QTest::newRow("5 Copy File") << int(kSlotCopyFile) << 5 << number.arg("  5");
    for (int slot : {int(kSlotConnect), int(kSlotDeleteFile), int(kSlotDirInfo), int(kSlotChkdisk)})
      QTest::addRow("16 on %d", slot) << slot << 16 << "current directory  : 16";
    for (int code = -15; code <= -7; ++code)
      QTest::addRow("%d", code) << int(kSlotDeleteFile) << code << number.arg(code, 3);
    QTest::newRow("7") << int(kSlotGetPower) << 7 << number.arg("  7");
    QTest::newRow("-12") << int(kSlotVersion) << -12 << number.arg("-12");
    QTest::newRow("255") << int(kSlotChkdisk) << 255 << number.arg("255");
    QTest::newRow("1000 cut") << int(kSlotChkdisk) << 1000 << number.arg("100");
    QTest::newRow("-100 cut") << int(kSlotChkdisk) << -100 << number.arg("-10");
    QTest::newRow("-1000") << int(kSlotReset) << -1000 << number.arg("-10");
    QTest::newRow("int min") << int(kSlotReset) << int(INT32_MIN) << number.arg("-21");
  }

  void textForCodeOnSlot() {
    QFETCH(int, slot);
    QFETCH(int, code);
    QFETCH(QString, text);
    // A new set for each row, so no result is carried over from the row before.
    CTovCmdSet set(nullptr);
    set.m_slots[slot]->m_result = code;
    QCOMPARE(set.ResultText(slot), text);
  }

  // Each number replaces the whole field: a short one never keeps digits of a longer one.
  void successiveNumberedResultsDoNotMix() {
    CTovCmdSet set(nullptr);
    CTovCmd* chkdsk = set.m_slots[kSlotChkdisk];
    chkdsk->m_result = 123;
    QCOMPARE(set.ResultText(kSlotChkdisk), QStringLiteral("TAMRIX Error :No=123\nCheck the input value."));
    chkdsk->m_result = 4;
    QCOMPARE(set.ResultText(kSlotChkdisk), QStringLiteral("TAMRIX Error :No=  4\nCheck the input value."));
    set.m_slots[kSlotGetTime]->m_result = -9;
    QCOMPARE(set.ResultText(kSlotGetTime), QStringLiteral("TAMRIX Error :No= -9\nCheck the input value."));
    QCOMPARE(set.ResultText(kSlotChkdisk), QStringLiteral("TAMRIX Error :No=  4\nCheck the input value."));
    QCOMPARE(QString::fromLatin1(q417::g_resultText[8]),
             QStringLiteral("TAMRIX Error :No=   \nCheck the input value."));
  }

  void resultBoxShowsTheTextAndBothBuffers() {
    CTovCmdSet set(nullptr);
    const std::string name = *q417::Utf8ToCp932("\\データ\\表.TXT");  // 表 ends in 0x5C
    std::strcpy(set.m_param1, name.c_str());
    std::strcpy(set.m_param2, "C:/tmp/out.txt");
    set.m_slots[kSlotDownload]->m_result = 2;
    set.ShowResult(nullptr, kSlotDownload);

    QCOMPARE(m_boxes.size(), 1);
    const MessageBoxRequest& box = m_boxes[0];
    QCOMPARE(box.caption, QStringLiteral("result"));
    QCOMPARE(box.text, QStringLiteral("Original file name is wrong. : 2\n   parameter1=\"\\データ\\表.TXT\"\n"
                                      "   parameter2=\"C:/tmp/out.txt\""));
    QCOMPARE(box.icon, MessageBoxRequest::Icon::kNone);
    QCOMPARE(box.buttons, MessageBoxRequest::Buttons::kOk);
    QVERIFY(box.beep);
  }

  void resultBoxShowsEmptyBuffersAsEmptyQuotes() {
    CTovCmdSet set(nullptr);
    // Nothing was run or written, so this also fixes the starting state of a set: result 0 and two
    // empty buffers.
    set.ShowResult(nullptr, kSlotConnect);
    QCOMPARE(m_boxes.size(), 1);
    QCOMPARE(m_boxes[0].text, QStringLiteral("Completed!!  : 0\n   parameter1=\"\"\n   parameter2=\"\""));
  }

  // A query can fill a buffer to its last byte (the system file, a full listing): the box
  // shows the buffer and stops at its end.
  void resultBoxStopsAtTheEndOfAFullBuffer() {
    CTovCmdSet set(nullptr);
    // Fills the buffer completely and leaves no terminating zero. Reading it as an ordinary C
    // string would run past its end, so the length has to be bounded by the buffer size.
    std::memset(set.m_param1, 'A', CTovCmdSet::kParam1Size);
    std::memset(set.m_param2, 'B', CTovCmdSet::kParam2Size);
    set.ShowResult(nullptr, kSlotGetSysFile);
    QCOMPARE(m_boxes.size(), 1);
    // The expected text holds exactly as many letters as each buffer has bytes, so both a lost
    // last byte and a byte too many fail the comparison.
    const QString expected = QStringLiteral("Completed!!  : 0\n   parameter1=\"%1\"\n   parameter2=\"%2\"")
                                 .arg(QString(CTovCmdSet::kParam1Size, QLatin1Char('A')),
                                      QString(CTovCmdSet::kParam2Size, QLatin1Char('B')));
    QCOMPARE(m_boxes[0].text, expected);
  }
};

QTEST_MAIN(ResultTextTest)
#include "result_text_test.moc"
