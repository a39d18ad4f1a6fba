// What the progress dialog shows for a request, decided without a window: the texts of the
// two lines, the shortened device names, the clip and its start frame, the bar's steps.
#include <QtTest>

#include "commands/name_shortening.h"
#include "commands/operation_texts.h"
#include "commands/progress_steps.h"
#include "commands/request_name.h"
#include "gui/request_builder.h"
#include "common/cp932.h"

using namespace q417;
using q417::test::Request;
using q417::test::TwoNames;
using q417::test::UploadName;

namespace {

// Text that CP932 cannot represent comes back as an empty array, so a mistyped row runs with an
// empty payload instead of stopping at the conversion.
QByteArray Cp932(const QString& text) {
  const std::optional<std::string> bytes = Utf8ToCp932(text.toStdString());
  return bytes ? QByteArray::fromStdString(*bytes) : QByteArray();
}

// An absent text becomes a null QString, which compares equal to an empty one, so callers check
// has_value() separately.
QString Optional(const std::optional<QString>& text) { return text ? *text : QString(); }

}  // namespace

class PresentationTest : public QObject {
  Q_OBJECT

 private slots:
  // A null expected text means the line is left as it was (empty).
  void textsFollowOperationAndViewMode_data() {
    // QFETCH finds columns by name and needs the exact type declared here, which is why the rows
    // cast the enum values to int. The values of a row must follow the order of the columns.
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<int>("clip");

    const QString del = "Now deleting the file.   ";
    // The path has 32 characters. The last 25 would start at index 7, inside LONGDIRECTORYNAME, so
    // the cut moves back to the backslash at index 5 and 26 characters follow the dots.
    QTest::newRow("del long path, texts") << int(OP_DEL) << QByteArray("\\DATA\\LONGDIRECTORYNAME\\FILE.TXT") << -2
                                          << del << "... LONGDIRECTORYNAME\\FILE.TXT" << int(kClipDevice);
    // With the bar the upper line is left alone: the action text moves to the lower line and takes
    // the place of the name.
    QTest::newRow("del, bar: no name") << int(OP_DEL) << QByteArray("\\A.TXT") << -1 << QString() << del
                                       << int(kClipDevice);
    QTest::newRow("del short path") << int(OP_DEL) << QByteArray("\\A.TXT") << -2 << del << "\\A.TXT"
                                    << int(kClipDevice);
    QTest::newRow("mkdir") << int(OP_MKDIR) << QByteArray("\\NEW") << -2 << "Now creating the directory.   "
                           << "\\NEW" << int(kClipDevice);
    QTest::newRow("rmdir, bar") << int(OP_RMDIR) << QByteArray("\\OLD") << -1 << QString()
                                << "Now deleting the directory.   " << int(kClipDevice);
    QTest::newRow("chdir") << int(OP_CHDIR) << QByteArray("\\DATA") << -2 << "Now moving the directory.   "
                           << "\\DATA" << int(kClipDevice);
    QTest::newRow("copy shows the new name")
        << int(OP_COPY) << TwoNames("\\A.TXT", "\\BACKUP\\A.TXT") << -2 << "Now copying the file.    "
        << "\\BACKUP\\A.TXT" << int(kClipDevice);
    // Shortening need not save room: of 30 characters the cut falls at index 5, the nearest
    // backslash before it is the leading one, and the result with its dots has 33.
    QTest::newRow("ren long new name") << int(OP_REN) << TwoNames("\\OLD.TXT", "\\DOCUMENTS\\LETTERS\\JANUARY.TXT")
                                       << -2 << "Now changing the name.   "
                                       << "... DOCUMENTS\\LETTERS\\JANUARY.TXT" << int(kClipDevice);
    QTest::newRow("ren, bar") << int(OP_REN) << TwoNames("\\A", "\\B") << -1 << QString() << "Now changing the name.   "
                              << int(kClipDevice);
    QTest::newRow("dir") << int(OP_DIR) << QByteArray("\\*.*") << -2 << "Now getting information...  "
                         << "\\*.*" << int(kClipDevice);
    QTest::newRow("dir, bar") << int(OP_DIR) << QByteArray("\\*.*") << -1 << QString() << "Now getting information...  "
                              << int(kClipDevice);
    // Unlike the delete above, a transfer keeps its name in the lower line with the bar and has no
    // action text at all.
    QTest::newRow("download, bar: name") << int(OP_DOWNLOAD) << QByteArray("\\DATA\\REPORT.TXT") << -1 << QString()
                                         << "\\DATA\\REPORT.TXT" << int(kClipDownload);
    QTest::newRow("upload: name the file gets") << int(OP_UPLOAD) << UploadName("\\DATA\\REPORT.TXT") << -2 << QString()
                                                << "\\DATA\\REPORT.TXT" << int(kClipUpload);
    QTest::newRow("format") << int(OP_FORMAT) << QByteArray(8, '\0') << -2 << "Now formatting.         "
                            << "Wait a minute.....    " << int(kClipDevice);
    // Format has two fixed texts and no name. With the bar the upper one is dropped and the lower
    // one stays, whereas the delete moves its upper text down.
    QTest::newRow("format, bar") << int(OP_FORMAT) << QByteArray(8, '\0') << -1 << QString() << "Wait a minute.....    "
                                 << int(kClipDevice);
    QTest::newRow("chkdsk") << int(OP_CHKDSK) << QByteArray() << -2 << "Now checking flush memory. "
                            << "Wait a minutes.....    " << int(kClipDevice);
    // A command with a single text puts it in the lower line and leaves the upper one untouched,
    // even at ViewMode -2.
    QTest::newRow("gtime") << int(OP_GTIME) << QByteArray() << -2 << QString() << "Now getting time information."
                           << int(kClipDevice);
    QTest::newRow("stime") << int(OP_STIME) << QByteArray(6, '\x01') << -1 << QString()
                           << "Now setting time information." << int(kClipDevice);
    QTest::newRow("gpower") << int(OP_GPOWER) << QByteArray() << -2 << QString() << "Now getting power information."
                            << int(kClipDevice);
    QTest::newRow("ver") << int(OP_VER) << QByteArray() << -2 << QString() << "Now getting version information."
                         << int(kClipDevice);
    // Both lines stay unset here, yet a presentation must still be returned, because it carries
    // the clip.
    for (int op : {int(OP_NEGO), int(OP_END), int(OP_RESET), int(OP_GSYSFILE), int(OP_SSYSFILE)})
      QTest::addRow("op %d: clip only", op) << op << QByteArray() << -2 << QString() << QString() << int(kClipDevice);

    // Names are CP932: the second byte of a double-byte character may be 0x5C.
    const QString katakana = QString(30, QChar(0x30BD));  // ソ, 83 5C in CP932
    // The name has 31 characters, so the cut is at index 6 and the search runs back to the real
    // backslash at index 0. A search over the bytes would take the second half of a ソ for a
    // separator and split the character.
    QTest::newRow("trail byte 0x5C is no backslash")
        << int(OP_DEL) << Cp932("\\" + katakana) << -2 << del << "... " + katakana << int(kClipDevice);
    // The characters 表 and 予 also end in 0x5C. The path counts 27 characters, not bytes, so the
    // cut at index 2 goes back to the leading backslash and the rest stays whole.
    QTest::newRow("japanese path") << int(OP_DEL) << Cp932("\\資料\\表計算ソフトの表\\予定表と計画表の一覧.TXT") << -2
                                   << del << QString("... 資料\\表計算ソフトの表\\予定表と計画表の一覧.TXT")
                                   << int(kClipDevice);
    // The literal is in two pieces because a hex escape takes all hex digits that follow: written
    // together, \x80B would be read as one number. The bad byte alone turns into U+FFFD and the B
    // after it survives.
    QTest::newRow("damaged byte") << int(OP_DEL)
                                  << QByteArray(
                                         "\\A\x80"
                                         "B.TXT")
                                  << -2 << del << QString("\\A\uFFFDB.TXT") << int(kClipDevice);
  }

  void textsFollowOperationAndViewMode() {
    QFETCH(int, op);
    QFETCH(QByteArray, payload);
    QFETCH(int, viewMode);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(int, clip);
    // A fresh counter for each row makes the start frame 0 for the listing rows too.
    ListingStartFrames listings;
    const auto shown = PresentationFor(Request(uint8_t(op), payload, op == OP_DIR ? 1 : 0), viewMode, listings);
    QVERIFY(shown);
    QCOMPARE(shown->bar, viewMode == -1);
    // Whether a text is set is checked apart from its content, since QCOMPARE does not tell a null
    // QString from an empty one.
    QCOMPARE(shown->upper.has_value(), !upper.isNull());
    QCOMPARE(Optional(shown->upper), upper);
    QCOMPARE(shown->lower.has_value(), !lower.isNull());
    QCOMPARE(Optional(shown->lower), lower);
    QCOMPARE(int(shown->clip), clip);
    QCOMPARE(shown->startFrame, 0);
  }

  // ViewMode 0 and up (minimised) and below -2 show nothing, and a listing there does not
  // move the start frame on.
  void otherViewModesShowNothing_data() {
    QTest::addColumn<int>("viewMode");
    for (int viewMode : {0, 1, 2, 9, -3}) QTest::addRow("ViewMode %d", viewMode) << viewMode;
  }

  void otherViewModesShowNothing() {
    QFETCH(int, viewMode);
    ListingStartFrames listings;
    QVERIFY(!PresentationFor(Request(OP_DEL, "\\A.TXT"), viewMode, listings));
    QVERIFY(!PresentationFor(Request(OP_DIR, "\\*.*", 1), viewMode, listings));
    // The counter's first value is still unused, which shows that the OP_DIR request above did not
    // take it.
    QCOMPARE(listings.Next(), 0);
    QCOMPARE(listings.Next(), 15);
  }

  // Successive listings start at 0, 15, 0, ...; the count runs 0 to 10 and starts again, so
  // the frame 0 comes twice in a row at each wrap.
  void listingsAlternateTheirStartFrame() {
    ListingStartFrames listings;
    QList<int> frames;
    // ViewModes -2 and -1 take turns to show that they share one count. An odd count gives frame
    // 15: the call with i = 10 uses count 10, i = 11 starts again at count 0, hence the two zeros
    // side by side.
    for (int i = 0; i < 14; ++i) {
      frames << PresentationFor(Request(OP_DIR, "\\*.*", 1), i % 2 ? -1 : -2, listings)->startFrame;
    }
    QCOMPARE(frames, (QList<int>{0, 15, 0, 15, 0, 15, 0, 15, 0, 15, 0, 0, 15, 0}));
    // Other commands leave the count alone.
    PresentationFor(Request(OP_DEL, "\\A"), -2, listings);
    // The 14 listings ended on count 2, so the next is 3 and gives 15. Had the delete moved the
    // count, this would be 0.
    QCOMPARE(listings.Next(), 15);
  }

  void namesAreShortenedAtAComponent_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // The limit is 25 characters, and a name of exactly that length is shown unchanged, without
    // dots.
    QTest::newRow("25 characters stay") << "\\ABCDEFGH\\IJKLMNOP\\QRS.TX"
                                        << "\\ABCDEFGH\\IJKLMNOP\\QRS.TX";
    // With 26 characters the cut is at index 1, which is the backslash itself. The search includes
    // that position, and the backslash is dropped.
    QTest::newRow("backslash right at the cut") << "A\\" + QString(24, 'B') << "... " + QString(24, 'B');
    QTest::newRow("nearest backslash before the cut") << "\\AB\\CDEFGHIJKLMNOPQRSTUVWXYZ12"
                                                      << "... CDEFGHIJKLMNOPQRSTUVWXYZ12";
    // The cut is at index 4 of 29. The search goes only backwards and finds nothing, so the last
    // 25 characters are shown although a backslash lies further on.
    QTest::newRow("backslash behind the cut is not used") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ\\AB"
                                                          << "... EFGHIJKLMNOPQRSTUVWXYZ\\AB";
    QTest::newRow("no backslash: last 25") << "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123"
                                           << "... FGHIJKLMNOPQRSTUVWXYZ0123";
    QTest::newRow("empty") << ""
                           << "";
  }

  void namesAreShortenedAtAComponent() {
    QFETCH(QString, name);
    QFETCH(QString, shown);
    QCOMPARE(ShortenName(name), shown);
  }

  // A payload that lies about its lengths never makes the name run past the request.
  void namesStayInsideThePayload_data() {
    QTest::addColumn<int>("op");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("field");
    QTest::addColumn<QByteArray>("name");
    // L1 was 3. With 0xF0 in its first byte it is at least 240 in either byte order, while the
    // whole payload has 10 bytes.
    QByteArray bigL1 = TwoNames("\\A", "\\B");
    bigL1[0] = char(0xF0);
    QByteArray bigL2 = TwoNames("\\A", "\\B");
    bigL2[2] = char(0xF0);
    bigL2.chop(1);  // no NUL: only the payload's end stops the name
    // Five bytes keep the length field, which still says 6, and the first three characters of the
    // name.
    QByteArray bigN = UploadName("\\A.TXT").left(5);
    QTest::newRow("one name") << int(OP_DEL) << QByteArray("\\A.TXT") << int(NameField::kOneName)
                              << QByteArray("\\A.TXT");
    // The size is given explicitly because the constructor would otherwise stop at the NUL and
    // lose the B that must not appear.
    QTest::newRow("one name ends at NUL")
        << int(OP_DEL) << QByteArray("\\A\0B", 4) << int(NameField::kOneName) << QByteArray("\\A");
    QTest::newRow("second name") << int(OP_COPY) << TwoNames("\\A", "\\B.TXT") << int(NameField::kSecondName)
                                 << QByteArray("\\B.TXT");
    // The second name is found by skipping L1 bytes, which leads past the payload here, so the
    // result is empty.
    QTest::newRow("first name past the payload")
        << int(OP_COPY) << bigL1 << int(NameField::kSecondName) << QByteArray();
    QTest::newRow("second name longer than said")
        << int(OP_COPY) << bigL2 << int(NameField::kSecondName) << QByteArray("\\B");
    // One byte cannot hold the four bytes of L1 and L2, so neither length may be used.
    QTest::newRow("two-name header cut") << int(OP_COPY) << QByteArray("\x03", 1) << int(NameField::kSecondName)
                                         << QByteArray();
    // No NUL follows an upload name. Its length field has to end it, or the 0x01 bytes behind it
    // would be included.
    QTest::newRow("upload name") << int(OP_UPLOAD) << UploadName("\\A.TXT") << int(NameField::kUploadName)
                                 << QByteArray("\\A.TXT");
    QTest::newRow("upload name cut") << int(OP_UPLOAD) << bigN << int(NameField::kUploadName) << QByteArray("\\A.");
  }

  void namesStayInsideThePayload() {
    QFETCH(int, op);
    QFETCH(QByteArray, payload);
    QFETCH(int, field);
    QFETCH(QByteArray, name);
    CommandRequest request = Request(uint8_t(op), payload);
    // What lies behind the payload must not be read as part of a name.
    std::memset(request.payload() + payload.size(), 'X', kMaxPayload - payload.size());
    // The view points into the request's own buffer, so the request must outlive it. The
    // comparison below copies the bytes.
    const std::string_view bytes = RequestName(request, NameField(field));
    QCOMPARE(QByteArray(bytes.data(), qsizetype(bytes.size())), name);
  }

  void lengthFieldBeyondTheRequestIsCut() {
    CommandRequest request;
    // The buffer holds no NUL, so nothing but the limit to kMaxPayload can end the name.
    std::memset(request.payload(), 'A', kMaxPayload);
    request.Set(OP_DEL, 0, 0xFFF0);
    QCOMPARE(RequestName(request, NameField::kOneName).size(), size_t(kMaxPayload));
    request.Set(OP_DEL, 0, -4);  // a length field below the header
    QVERIFY(RequestName(request, NameField::kOneName).empty());
  }

  void barStepsAfterEachBlock_data() {
    QTest::addColumn<int>("block");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("steps");
    QTest::addColumn<int>("expected");
    // The rows work out as blocks of 128 bytes, a whole percentage, and one step for every 3 %, up
    // to 33. Block 1 of 512 bytes is 25 %, and 25 / 3 gives 8.
    QTest::newRow("512 bytes, block 1") << 1 << 512 << 0 << 8;
    QTest::newRow("512 bytes, block 2") << 2 << 512 << 8 << 16;
    QTest::newRow("512 bytes, block 3: 75 % exactly") << 3 << 512 << 16 << 25;
    QTest::newRow("512 bytes, block 4") << 4 << 512 << 25 << 33;
    QTest::newRow("below the first step") << 1 << 12800 << 0 << 0;
    QTest::newRow("98 %") << 98 << 12800 << 0 << 32;
    QTest::newRow("99 % ends the bar") << 99 << 12800 << 0 << 33;
    // A size of 0 or less has no percentage to compute, and the bar goes straight to its end.
    QTest::newRow("size 0") << 1 << 0 << 0 << 33;
    QTest::newRow("negative size") << 1 << -5 << 4 << 33;
    QTest::newRow("past the end is capped") << 9 << 512 << 0 << 33;
    // Block 1 alone would give 8, but the 20 steps already shown are kept.
    QTest::newRow("never goes back") << 1 << 512 << 20 << 20;
    QTest::newRow("already at the end") << 4 << 512 << 33 << 33;
    // 20,000,000 blocks of 128 bytes are 2,560,000,000, beyond a signed 32-bit int, so the product
    // needs a wider type. The 128 % it gives is capped at 33.
    QTest::newRow("no overflow in a large transfer") << 20'000'000 << 2'000'000'000 << 0 << 33;
    QTest::newRow("large transfer, one third") << 5'208'334 << 2'000'000'000 << 0 << 11;
  }

  void barStepsAfterEachBlock() {
    QFETCH(int, block);
    QFETCH(int, size);
    QFETCH(int, steps);
    QFETCH(int, expected);
    // StepProgress takes the steps shown so far and returns the new total, not the number of steps
    // to add.
    QCOMPARE(StepProgress(block, size, steps), expected);
  }
};

// This main creates a QCoreApplication, so the test runs without a display. A case that creates a
// widget would need QTEST_MAIN.
QTEST_GUILESS_MAIN(PresentationTest)
#include "presentation_test.moc"
