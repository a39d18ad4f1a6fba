// The directory listing: the line of each entry, the sorted list with its counts, and the
// list's plain-text drag and drop (out as a copy or a move, in at the sorted place).
#include <QDir>
#include <QDrag>
#include <QImage>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>
#include <cstring>
#include <vector>

#include "platform/dialog_template.h"
#include "q417tov32.h"
#include "shell/dir_line.h"
#include "shell/modal_driver.h"
#include "shell/type_dir_dialog.h"
#include "snapshot_dir.h"

using namespace morvane;

namespace {

// Builds directory records byte by byte and checks how they come out as lines of text, as the
// sorted list in a dialog, and as text dragged out of or dropped into that list. Entry packs a
// stamp and name into a record, Listing joins records into the buffer that MixedDialog hands to
// its dialog, and Lines reads the shown rows back for comparison with kMixedLines. Drags start
// from mouse events sent to the list's viewport, and a runner set through
// CTovDropListBox::SetDragRunner mostly stands in for the platform's drag loop. That runner is
// shared by the whole class, so it is reset after each test.
struct Stamp {
  int year, month, day, hour, minute, second;
};

// One 22-byte record as u_dir stores it; name holds CP932 bytes.
std::vector<char> Entry(const QByteArray& name, uint8_t attributes, Stamp at) {
  std::vector<char> record(Q417_DIR_ENTRY_SIZE, '\0');
  const unsigned time = at.hour * 2048 + at.minute * 32 + at.second / 2;
  const unsigned date = (at.year - 1980) * 512 + at.month * 32 + at.day;
  record[0] = static_cast<char>(time & 0xFF);
  record[1] = static_cast<char>(time >> 8);
  record[2] = static_cast<char>(date & 0xFF);
  record[3] = static_cast<char>(date >> 8);
  record[4] = '\x34';  // the value the device sends, not shown
  record[5] = '\x12';
  record[8] = static_cast<char>(attributes);
  // The name fills bytes 9 to 21, the end of the record. A shorter name is ended by the zeros the
  // record was filled with; one of 13 bytes leaves no room for a terminator, which the
  // "unterminated name" row relies on.
  std::memcpy(record.data() + 9, name.constData(), std::min<size_t>(name.size(), 13));
  return record;
}

// The records of a listing, one after the other.
std::vector<char> Listing(const std::vector<std::vector<char>>& entries) {
  std::vector<char> buffer;
  for (const auto& entry : entries) buffer.insert(buffer.end(), entry.begin(), entry.end());
  return buffer;
}

QStringList Lines(const CTovDropListBox& list) {
  QStringList lines;
  for (int i = 0; i < list.GetCount(); ++i) lines << list.GetText(i);
  return lines;
}

// The id has to belong to a line edit: the cast gives null for another kind of control, and its
// result is used directly.
QString Text(const CTovTypeDir& dialog, int id) { return qobject_cast<QLineEdit*>(dialog.Control(id))->text(); }

// The event goes straight to the target through sendEvent, so its handler has finished when this
// returns. buttons is the state held during the event: the left button for a press or a dragging
// move, none after a release.
void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButtons buttons,
               Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)), Qt::LeftButton, buttons, modifiers);
  QApplication::sendEvent(target, &event);
}

// Presses the left button on row and moves the mouse well beyond the drag distance.
void DragRow(CTovDropListBox& list, int row) {
  const QPoint start = list.visualItemRect(list.item(row)).center();
  SendMouse(list.viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
  SendMouse(list.viewport(), QEvent::MouseMove, start + QPoint(0, QApplication::startDragDistance() + 5),
            Qt::LeftButton);
}

// Directories and files are mixed and the names are out of order, so a list that kept the stored
// order would not match kMixedLines.
const std::vector<std::vector<char>> kMixed = {
    Entry("README.TXT", 0x20, {1999, 3, 5, 14, 7, 22}),  Entry("SYSTEM", 0x10, {1998, 12, 31, 23, 59, 58}),
    Entry("APP.EXF", 0x21, {2003, 7, 14, 9, 5, 0}),      Entry("DATA", 0x10, {2000, 1, 1, 0, 0, 0}),
    Entry("CONFIG.INI", 0x20, {2019, 10, 2, 8, 30, 10}),
};

// The same five records in list order. Sorting whole lines puts "dir" before "file" and then goes
// by name, whatever the date. Years before 2000 show less 1900 and later ones less 2000, so 1998
// reads 98 and 2019 reads 19.
const QStringList kMixedLines = {
    QStringLiteral("dir  DATA              0/ 1/ 1  0:00.00"),
    QStringLiteral("dir  SYSTEM           98/12/31 23:59.58"),
    QStringLiteral("file APP.EXF           3/ 7/14  9:05.00"),
    QStringLiteral("file CONFIG.INI       19/10/ 2  8:30.10"),
    QStringLiteral("file README.TXT       99/ 3/ 5 14:07.22"),
};

}  // namespace

// The dialog over kMixed's records, the set-up most cases share.
struct MixedDialog {
  // count can be smaller than the number of records in the buffer, to check that the dialog stops
  // at m_count.
  explicit MixedDialog(int count = 5) {
    dialog.m_entries = buffer.data();
    dialog.m_count = count;
  }
  bool Show() {
    dialog.show();
    return QTest::qWaitForWindowExposed(&dialog);
  }
  // Declared before the dialog so that it is destroyed after it: m_entries points into this
  // buffer, and the pointer must stay good for the dialog's whole life.
  std::vector<char> buffer = Listing(kMixed);
  CTovTypeDir dialog;
};

// Qt Test runs the private slots as tests. A slot named with _data fills a table first, and the
// slot of the same name without it then runs once per row.
class TypeDirTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each test and each data row. The runners capture locals of their test by reference,
  // so one left in place would refer to dead variables in the next test.
  void cleanup() { CTovDropListBox::SetDragRunner({}); }

  void lineOfAnEntry_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<int>("attributes");
    QTest::addColumn<QList<int>>("stamp");
    QTest::addColumn<QString>("line");
    QTest::newRow("file") << QByteArray("README.TXT") << 0x20 << QList<int>{1999, 3, 5, 14, 7, 22}
                          << "file README.TXT       99/ 3/ 5 14:07.22";
    QTest::newRow("directory in 2000") << QByteArray("SUB") << 0x10 << QList<int>{2000, 1, 1, 0, 0, 0}
                                       << "dir  SUB               0/ 1/ 1  0:00.00";
    // Bit 0x10 alone makes an entry a "dir": 0x00, 0x01, 0x20 and 0x21 give "file", while 0x30
    // gives "dir".
    QTest::newRow("1980") << QByteArray("OLD") << 0x00 << QList<int>{1980, 1, 1, 1, 2, 4}
                          << "file OLD              80/ 1/ 1  1:02.04";
    QTest::newRow("2079") << QByteArray("NEW") << 0x30 << QList<int>{2079, 12, 31, 23, 59, 58}
                          << "dir  NEW              79/12/31 23:59.58";
    // The year has seven bits, so 1980 + 127 = 2107 is the highest. Less 2000 it has three digits
    // and starts one place further left; the slash after it keeps its column.
    QTest::newRow("2107, the last year") << QByteArray("LAST") << 0x01 << QList<int>{2107, 1, 2, 3, 4, 6}
                                         << "file LAST            107/ 1/ 2  3:04.06";
    // The name pads by its CP932 bytes: three double-byte letters take six of the 14 places.
    QTest::newRow("double-byte name") << QByteArray("\x83\x66\x81\x5b\x83\x5e") << 0x10
                                      << QList<int>{2001, 2, 3, 4, 5, 6}
                                      << QString::fromUtf8("dir  データ            1/ 2/ 3  4:05.06");
    // A trail byte 0x5C is part of the letter, not a backslash.
    QTest::newRow("trail byte 0x5C") << QByteArray("\x95\x5c.TXT") << 0x20 << QList<int>{2024, 6, 30, 12, 0, 0}
                                     << QString::fromUtf8("file 表.TXT           24/ 6/30 12:00.00");
    // Controls from a hostile device show as their pictures, never as text that moves the row.
    QTest::newRow("control characters") << QByteArray("\x1b[2J\n\x7f") << 0x20 << QList<int>{2024, 6, 30, 12, 0, 0}
                                        << QString::fromUtf8("file ␛[2J␊␡           24/ 6/30 12:00.00");
    // A damaged record without the name's terminator shows its 13 bytes, no more.
    QTest::newRow("unterminated name") << QByteArray("ABCDEFGHIJKLM") << 0x20 << QList<int>{2000, 5, 6, 7, 8, 10}
                                       << "file ABCDEFGHIJKLM     0/ 5/ 6  7:08.10";
  }

  void lineOfAnEntry() {
    QFETCH(QByteArray, name);
    QFETCH(int, attributes);
    QFETCH(QList<int>, stamp);
    QFETCH(QString, line);
    const auto record =
        Entry(name, static_cast<uint8_t>(attributes), {stamp[0], stamp[1], stamp[2], stamp[3], stamp[4], stamp[5]});
    QCOMPARE(FormatDirLine(record.data()), line);
    // The dialog's static method has to give the same text as the free function.
    QCOMPARE(CTovTypeDir::FormatDirLine(record.data()), line);
  }

  void listingSortedWithCounts() {
    MixedDialog mixed;
    CTovTypeDir& dialog = mixed.dialog;
    dialog.m_caption = QStringLiteral("DIR info.");
    dialog.m_freeBytes = 1234567;
    // Both texts are still empty here and are compared again after exec, which shows that opening
    // the dialog fills them and closing it keeps them.
    QCOMPARE(dialog.m_filesText, QString());
    QCOMPARE(dialog.m_freeText, QString());
    // exec blocks, so the checks run from inside its event loop, and the click on button 1 at the
    // end is what lets exec return. A failed QCOMPARE in here leaves only the lambda.
    ModalDriver<CTovTypeDir> driver([](CTovTypeDir& open) {
      QCOMPARE(open.windowTitle(), QStringLiteral("DIR info."));
      QCOMPARE(Lines(open.m_list), kMixedLines);
      QCOMPARE(Text(open, 6200), QStringLiteral("files : 5 "));
      QCOMPARE(Text(open, 6201), QStringLiteral("free memory : 1234567 Byte"));
      QCOMPARE(open.Control(6100), &open.m_list);
      QVERIFY(qobject_cast<QPushButton*>(open.Control(1))->isDefault());
      // The expected size is given in dialog units and converted with the dialog's own font, so
      // the check does not depend on the pixel size of the font in use.
      const q417::DialogUnits units(open.font());
      QCOMPARE(open.size(), units.Size(215, 113));
      QTest::mouseClick(qobject_cast<QPushButton*>(open.Control(1)), Qt::LeftButton);
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // Without this, a run in which the driver's checks never took place would look like a pass.
    QVERIFY(driver.Ran());
    QCOMPARE(dialog.m_filesText, QStringLiteral("files : 5 "));
    QCOMPARE(dialog.m_freeText, QStringLiteral("free memory : 1234567 Byte"));
  }

  // The listing's columns line up in its font: the date starts at one place on every line,
  // a line with a double-byte name (two places a letter) as well.
  void columnsLineUp() {
    CTovTypeDir dialog;
    QStringList lines = kMixedLines;
    lines << QString::fromUtf8("dir  データ            1/ 2/ 3  4:05.06")
          << QString::fromUtf8("file 表.TXT           24/ 6/30 12:00.00");
    const QFontMetrics metrics(dialog.m_list.font());
    // The stamp is 17 characters on every line, a one-digit year being padded with a space.
    // Cutting 17 from the end leaves the part before the date, whose width in pixels is where the
    // date starts.
    const int stampLength = QStringLiteral("99/ 3/ 5 14:07.22").size();
    QSet<int> dateColumns;
    for (const QString& line : lines) dateColumns << metrics.horizontalAdvance(line.left(line.size() - stampLength));
    // A set keeps one copy of equal widths, so size 1 means that the date starts at the same pixel
    // on every line.
    QCOMPARE(dateColumns.size(), 1);
    QCOMPARE(dialog.m_list.font().pointSize(), dialog.font().pointSize());
  }

  void fewerShownThanStored() {
    MixedDialog mixed(2);
    QVERIFY(mixed.Show());
    CTovTypeDir& dialog = mixed.dialog;
    // The first two stored records are README.TXT and SYSTEM. They are taken in stored order and
    // only then sorted, so SYSTEM comes first; sorting before cutting would have left DATA and
    // SYSTEM.
    QCOMPARE(Lines(dialog.m_list), (QStringList{kMixedLines[1], kMixedLines[4]}));
    QCOMPARE(Text(dialog, 6200), QStringLiteral("files : 2 "));
    dialog.reject();
  }

  void noEntries_data() {
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("filesText");
    QTest::newRow("none") << 0 << "files : 0 ";
    // A negative count is shown as it is, but has to list nothing.
    QTest::newRow("negative") << -3 << "files : -3 ";
  }

  void noEntries() {
    QFETCH(int, count);
    QFETCH(QString, filesText);
    // One zeroed record, so that m_entries is a real pointer and the empty list comes from the
    // count, not from a null buffer.
    char unused[Q417_DIR_ENTRY_SIZE] = {};
    CTovTypeDir dialog;
    dialog.m_caption = QStringLiteral("DIR info.");
    dialog.m_entries = unused;
    dialog.m_count = count;
    dialog.m_freeBytes = 0;
    ModalDriver<CTovTypeDir> driver([&](CTovTypeDir& open) {
      QCOMPARE(open.m_list.GetCount(), 0);
      QCOMPARE(Text(open, 6200), filesText);
      QCOMPARE(Text(open, 6201), QStringLiteral("free memory : 0 Byte"));
      open.accept();
    });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    QVERIFY(driver.Ran());
  }

  void secondOpeningListsAfresh() {
    MixedDialog mixed;
    CTovTypeDir& dialog = mixed.dialog;
    for (int i = 0; i < 2; ++i) {
      dialog.show();
      QVERIFY(QTest::qWaitForWindowExposed(&dialog));
      // The dialog object is reused, so lines left from the first opening would make ten here
      // instead of five.
      QCOMPARE(Lines(dialog.m_list), kMixedLines);
      dialog.reject();
    }
  }

  void dragOut_data() {
    QTest::addColumn<int>("result");  // what the drop target reports
    QTest::addColumn<bool>("kept");
    QTest::newRow("moved away") << int(Qt::MoveAction) << false;
    QTest::newRow("copied") << int(Qt::CopyAction) << true;
    QTest::newRow("dropped nowhere") << int(Qt::IgnoreAction) << true;
  }

  void dragOut() {
    QFETCH(int, result);
    QFETCH(bool, kept);
    MixedDialog mixed;
    QVERIFY(mixed.Show());
    CTovTypeDir& dialog = mixed.dialog;
    QStringList carried;
    Qt::DropActions offered;
    bool plainText = false;
    // Takes the place of the platform's drag: it notes what the list offers and returns the action
    // a drop target would report. Only MoveAction may cost the list its line.
    CTovDropListBox::SetDragRunner([&](QDrag& drag, Qt::DropActions allowed) {
      carried << drag.mimeData()->text();
      plainText = drag.mimeData()->hasFormat(QStringLiteral("text/plain"));
      offered = allowed;
      return Qt::DropAction(result);
    });
    DragRow(dialog.m_list, 2);
    // The runner appends to carried, so equality with a one-element list also proves that it ran
    // exactly once.
    QCOMPARE(carried, QStringList{kMixedLines[2]});
    QVERIFY(plainText);
    QCOMPARE(offered, Qt::CopyAction | Qt::MoveAction);
    QStringList expected = kMixedLines;
    if (!kept) expected.removeAt(2);
    QCOMPARE(Lines(dialog.m_list), expected);
    // The view gets its button release back and no second drag starts.
    QCoreApplication::processEvents();
    // A move with no button held. If the list still believed the button was down, this could start
    // another drag and add to carried.
    SendMouse(dialog.m_list.viewport(), QEvent::MouseMove, QPoint(2, 2), Qt::NoButton);
    QCOMPARE(carried.size(), 1);
    dialog.reject();
  }

  // Without a runner the platform runs the drag; offscreen nothing takes it. On a real
  // display the drag would wait for a mouse that no one moves.
  void platformDragLeavesTheList() {
    if (QGuiApplication::platformName() != QStringLiteral("offscreen")) QSKIP("needs the offscreen platform");
    MixedDialog mixed;
    QVERIFY(mixed.Show());
    CTovTypeDir& dialog = mixed.dialog;
    DragRow(dialog.m_list, 1);
    // Polled, with events running in between, because the platform's drag need not have ended when
    // DragRow returns.
    QTRY_VERIFY(!dialog.m_list.m_dragSource);
    QCOMPARE(Lines(dialog.m_list), kMixedLines);
    dialog.reject();
  }

  void dragOntoTheSameList_data() {
    QTest::addColumn<bool>("control");
    QTest::addColumn<int>("lines");
    QTest::newRow("move") << false << 5;
    QTest::newRow("copy with Ctrl") << true << 6;
  }

  void dragOntoTheSameList() {
    QFETCH(bool, control);
    QFETCH(int, lines);
    MixedDialog mixed;
    QVERIFY(mixed.Show());
    CTovTypeDir& dialog = mixed.dialog;
    CTovListDropTarget& target = dialog.m_list.m_dropTarget;
    // Plays the whole drop inside the drag: enter, over and drop on the list the line came from,
    // then the effect as the drag's result. The drop adds a sixth line while the source line is
    // still there; after a move the source must take out one of the two equal lines, leaving five.
    CTovDropListBox::SetDragRunner([&](QDrag& drag, Qt::DropActions) {
      const Qt::KeyboardModifiers keys = control ? Qt::ControlModifier : Qt::NoModifier;
      const Qt::DropAction effect = target.OnDragEnter(drag.mimeData(), keys, QPoint(5, 5));
      if (target.OnDragOver(drag.mimeData(), keys, QPoint(5, 5)) != effect) return Qt::IgnoreAction;
      return target.OnDrop(drag.mimeData(), effect, QPoint(5, 5)) ? effect : Qt::IgnoreAction;
    });
    DragRow(dialog.m_list, 4);
    const QStringList now = Lines(dialog.m_list);
    QCOMPARE(now.size(), lines);
    // The other four lines stay, so the dragged one appears 5 - 4 = 1 time after a move and 6 - 4
    // = 2 times after a copy.
    QCOMPARE(now.count(kMixedLines[4]), lines - 4);
    QStringList sorted = now;
    sorted.sort(Qt::CaseInsensitive);
    QCOMPARE(now, sorted);
    dialog.reject();
  }

  void noDragWithoutSelectionOrMovement() {
    MixedDialog mixed;
    QVERIFY(mixed.Show());
    CTovTypeDir& dialog = mixed.dialog;
    int drags = 0;
    CTovDropListBox::SetDragRunner([&](QDrag&, Qt::DropActions) {
      ++drags;
      return Qt::MoveAction;
    });
    CTovDropListBox& list = dialog.m_list;
    // Below the last line: nothing is selected.
    const QPoint empty(5, list.viewport()->height() - 3);
    // Makes sure that the point really lies below the last line; otherwise the press would select
    // a row and the test would check something else.
    QVERIFY(!list.itemAt(empty));
    SendMouse(list.viewport(), QEvent::MouseButtonPress, empty, Qt::LeftButton);
    SendMouse(list.viewport(), QEvent::MouseMove, empty - QPoint(0, 20), Qt::LeftButton);
    SendMouse(list.viewport(), QEvent::MouseButtonRelease, empty - QPoint(0, 20), Qt::NoButton);
    // A click released before the drag distance or time is a plain selection.
    const QPoint onLine = list.visualItemRect(list.item(1)).center();
    SendMouse(list.viewport(), QEvent::MouseButtonPress, onLine, Qt::LeftButton);
    SendMouse(list.viewport(), QEvent::MouseMove, onLine + QPoint(1, 0), Qt::LeftButton);
    SendMouse(list.viewport(), QEvent::MouseButtonRelease, onLine + QPoint(1, 0), Qt::NoButton);
    // Holding the button also starts a drag after startDragTime, as buttonHeldStartsTheDrag shows.
    // Waiting past that time proves that the release called it off.
    QTest::qWait(QApplication::startDragTime() + 100);
    QCOMPARE(drags, 0);
    QCOMPARE(list.currentRow(), 1);
    QCOMPARE(list.GetCount(), 5);
  }

  void buttonHeldStartsTheDrag() {
    MixedDialog mixed;
    QVERIFY(mixed.Show());
    CTovTypeDir& dialog = mixed.dialog;
    QStringList carried;
    CTovDropListBox::SetDragRunner([&](QDrag& drag, Qt::DropActions) {
      carried << drag.mimeData()->text();
      return Qt::MoveAction;
    });
    CTovDropListBox& list = dialog.m_list;
    // Only a press, with no move and no release, so time alone has to start the drag. QTRY_COMPARE
    // keeps events running until it does.
    SendMouse(list.viewport(), QEvent::MouseButtonPress, list.visualItemRect(list.item(0)).center(), Qt::LeftButton);
    QTRY_COMPARE(carried, QStringList{kMixedLines[0]});
    QCOMPARE(Lines(list), kMixedLines.mid(1));
  }

  void dragEffects_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("effect");
    QTest::newRow("text") << "text/plain" << int(Qt::NoModifier) << int(Qt::MoveAction);
    QTest::newRow("text with Ctrl") << "text/plain" << int(Qt::ControlModifier) << int(Qt::CopyAction);
    QTest::newRow("text with Shift") << "text/plain" << int(Qt::ShiftModifier) << int(Qt::MoveAction);
    // The format is decisive before the keys: without text/plain the effect is IgnoreAction, with
    // or without Ctrl.
    QTest::newRow("not text") << "image/png" << int(Qt::NoModifier) << int(Qt::IgnoreAction);
    QTest::newRow("not text with Ctrl") << "application/octet-stream" << int(Qt::ControlModifier)
                                        << int(Qt::IgnoreAction);
  }

  void dragEffects() {
    QFETCH(QString, format);
    QFETCH(int, modifiers);
    QFETCH(int, effect);
    CTovDropListBox list;
    QVERIFY(list.m_dropTarget.Register(&list));
    QMimeData data;
    data.setData(format, QByteArray("NEWFILE"));
    const auto keys = Qt::KeyboardModifiers(modifiers);
    QCOMPARE(int(list.m_dropTarget.OnDragEnter(&data, keys, QPoint())), effect);
    QCOMPARE(int(list.m_dropTarget.OnDragOver(&data, keys, QPoint())), effect);
  }

  void dropInsertsSorted() {
    CTovDropListBox list;
    QVERIFY(list.m_dropTarget.Register(&list));
    // A target takes one list; a second Register is refused, even for the same list.
    QVERIFY(!list.m_dropTarget.Register(&list));
    for (const QString& line : kMixedLines) list.AddString(line);
    QMimeData word;
    word.setText(QStringLiteral("extra"));
    QVERIFY(list.m_dropTarget.OnDrop(&word, Qt::MoveAction, QPoint()));
    QStringList expected = kMixedLines;
    // "extra" sorts after the "dir" lines and before the "file" lines, hence index 2. The drop
    // point is a null QPoint and plays no part in the place.
    expected.insert(2, QStringLiteral("extra"));
    QCOMPARE(Lines(list), expected);

    QMimeData first;
    first.setText(QStringLiteral("another"));
    QVERIFY(list.m_dropTarget.OnDrop(&first, Qt::CopyAction, QPoint()));
    expected.prepend(QStringLiteral("another"));
    QCOMPARE(Lines(list), expected);

    // Text ends at a zero, as plain text on the clipboard does.
    QMimeData zero;
    zero.setText(QStringLiteral("zzz") + QChar(u'\0') + QStringLiteral("hidden"));
    QVERIFY(list.m_dropTarget.OnDrop(&zero, Qt::MoveAction, QPoint()));
    expected.append(QStringLiteral("zzz"));
    QCOMPARE(Lines(list), expected);
  }

  void dropWithoutTextRefused() {
    CTovDropListBox list;
    QVERIFY(list.m_dropTarget.Register(&list));
    list.AddString(QStringLiteral("file A"));
    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    QVERIFY(!list.m_dropTarget.OnDrop(&picture, Qt::MoveAction, QPoint()));
    // Null data has to be refused like data without text, and neither may change the list.
    QVERIFY(!list.m_dropTarget.OnDrop(nullptr, Qt::MoveAction, QPoint()));
    QCOMPARE(Lines(list), QStringList{QStringLiteral("file A")});

    // A target that was never registered has no list to add to.
    CTovListDropTarget lone;
    QMimeData text;
    text.setText(QStringLiteral("x"));
    QVERIFY(!lone.OnDrop(&text, Qt::MoveAction, QPoint()));
  }

  // The drag events of the platform reach the drop target through the list's viewport.
  void dropEventsThroughTheViewport_data() {
    QTest::addColumn<bool>("text");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("possible");
    QTest::addColumn<int>("effect");
    QTest::newRow("move") << true << int(Qt::NoModifier) << int(Qt::CopyAction | Qt::MoveAction) << int(Qt::MoveAction);
    QTest::newRow("copy") << true << int(Qt::ControlModifier) << int(Qt::CopyAction | Qt::MoveAction)
                          << int(Qt::CopyAction);
    // No key asks for a move, but the source allows only a copy, so the effect falls back to what
    // is possible.
    QTest::newRow("source offers copy only")
        << true << int(Qt::NoModifier) << int(Qt::CopyAction) << int(Qt::CopyAction);
    QTest::newRow("no text") << false << int(Qt::NoModifier) << int(Qt::CopyAction | Qt::MoveAction)
                             << int(Qt::IgnoreAction);
  }

  void dropEventsThroughTheViewport() {
    QFETCH(bool, text);
    QFETCH(int, modifiers);
    QFETCH(int, possible);
    QFETCH(int, effect);
    MixedDialog mixed;
    QVERIFY(mixed.Show());
    CTovTypeDir& dialog = mixed.dialog;
    QWidget* viewport = dialog.m_list.viewport();
    // Qt offers drag events only to widgets that accept drops, and the mouse is over the viewport,
    // not the list's frame.
    QVERIFY(viewport->acceptDrops());
    QMimeData data;
    if (text) {
      data.setText(QStringLiteral("file BBB.TXT"));
    } else {
      data.setData(QStringLiteral("image/png"), QByteArray("\x89PNG", 4));
    }
    const QPointF at(10, 10);
    const auto actions = Qt::DropActions(possible);
    const auto keys = Qt::KeyboardModifiers(modifiers);
    // Each step gets a new event because acceptance and drop action are stored in the event. The
    // events only point to data, which therefore has to outlive them.
    QDragEnterEvent enter(at.toPoint(), actions, &data, Qt::NoButton, keys);
    QApplication::sendEvent(viewport, &enter);
    QCOMPARE(enter.isAccepted(), effect != Qt::IgnoreAction);
    if (effect != Qt::IgnoreAction) QCOMPARE(int(enter.dropAction()), effect);
    QDragMoveEvent move(at.toPoint(), actions, &data, Qt::NoButton, keys);
    QApplication::sendEvent(viewport, &move);
    QCOMPARE(move.isAccepted(), effect != Qt::IgnoreAction);
    // Sent even when enter and move were refused, so the drop handler has to turn down data
    // without text by itself.
    QDropEvent drop(at, actions, &data, Qt::NoButton, keys);
    QApplication::sendEvent(viewport, &drop);
    QCOMPARE(drop.isAccepted(), effect != Qt::IgnoreAction);
    QStringList expected = kMixedLines;
    if (effect != Qt::IgnoreAction) {
      QCOMPARE(int(drop.dropAction()), effect);
      // BBB.TXT falls between APP.EXF at index 2 and CONFIG.INI, so it goes in at 3.
      expected.insert(3, QStringLiteral("file BBB.TXT"));
    }
    QCOMPARE(Lines(dialog.m_list), expected);
    dialog.reject();
  }

  void snapshot() {
    MixedDialog mixed;
    CTovTypeDir& dialog = mixed.dialog;
    dialog.m_caption = QStringLiteral("DIR info.");
    dialog.m_freeBytes = 1234567;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The picture is compared with nothing; the test fails only if the window does not appear or
    // the file cannot be written.
    const QImage image = dialog.grab().toImage();
    const QString dir = SnapshotDir();
    QVERIFY(QDir().mkpath(dir));
    QVERIFY(image.save(dir + QStringLiteral("/morvane-type-dir.png")));
    dialog.reject();
  }
};

// Supplies main with a QApplication. The moc output is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TypeDirTest)
#include "type_dir_test.moc"
