// The device's clock as the console shows it: every byte as its two hex digits, the year in
// the century the command line shows too.
#include <QtTest>

#include "console/time_text.h"

using namespace morvane;

class TimeTextTest : public QObject {
  Q_OBJECT

 private slots:
  void bytesAsTheConsoleShowsThem_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("50 is 2050") << QByteArray("\x50\x01\x02\x03\x04\x05", 6) << "2050. 1. 2  3:04:05";
    QTest::newRow("51 is 1951") << QByteArray("\x51\x12\x31\x23\x59\x58", 6) << "1951.12.31 23:59:58";
    QTest::newRow("00 is 2000") << QByteArray("\x00\x01\x01\x00\x00\x00", 6) << "2000. 1. 1  0:00:00";
    // Not BCD: the byte decides the century as it stands, and its digits stay visible.
    QTest::newRow("4A") << QByteArray("\x4A\x0F\x01\x00\x00\x00", 6) << "204A. F. 1  0:00:00";
    QTest::newRow("5A") << QByteArray("\x5A\x01\x01\xFF\x00\x00", 6) << "195A. 1. 1 FF:00:00";
  }

  void bytesAsTheConsoleShowsThem() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(TimeText(reinterpret_cast<const uint8_t*>(bytes.constData())), text);
  }
};

QTEST_MAIN(TimeTextTest)
#include "time_text_test.moc"
