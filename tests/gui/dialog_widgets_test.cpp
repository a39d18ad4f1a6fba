// The progress dialog's window driven directly, as the controller drives it: its template in
// dialog units, what Present sets up for each ViewMode, the bar moved from another thread,
// the cancel texts, and the clip that plays and is closed with the dialog.
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>
#include <memory>
#include <thread>

#include "commands/animation_clip.h"
#include "commands/listing_start_frames.h"
#include "commands/progress_dialog.h"
#include "commands/progress_steps.h"
#include "gui/request_builder.h"
#include "platform/dialog_template.h"

using namespace q417;
using q417::test::Request;

// Qt Test runs the private slots in order in one process; a slot ending in _data fills the table
// whose rows the slot of the same name reads with QFETCH. Most cases build a ProgressDialog of
// their own, Present a request with a ViewMode and read the child widgets back through the
// dialog's accessors, while the last clip cases drive AnimationClip and PaintClipFrame without a
// dialog. Expected geometry is computed from DialogUnits over TemplateFont, so it follows the
// font's metrics. The start frame of listings carries over from one dialog to the next, so a case
// presenting OP_DIR ahead of listingsStartAtAlternateFrames would shift its expected frames.
class DialogWidgetsTest : public QObject {
  Q_OBJECT

 private slots:
  void templateFontIsTheProportionalGothic() {
    // QFontInfo tells which font was really resolved, not which was asked for, so this fails on a
    // machine where the family is not installed.
    QCOMPARE(QFontInfo(TemplateFont()).family(), QStringLiteral("IPAPGothic"));
    QCOMPARE(TemplateFont().pointSize(), 9);
  }

  // A horizontal unit is a quarter of the rounded average letter width, a vertical unit an
  // eighth of the font height, each rounded to the nearest pixel.
  void dialogUnitsScaleWithTheFont_data() {
    QTest::addColumn<int>("pointSize");
    for (int size : {9, 12, 20}) QTest::addRow("%d pt", size) << size;
  }

  void dialogUnitsScaleWithTheFont() {
    QFETCH(int, pointSize);
    QFont font = TemplateFont();
    font.setPointSize(pointSize);
    const DialogUnits units(font);
    const QFontMetrics metrics(font);
    const double average = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 52.0;
    // Half a pixel is the most that rounding to nearest can move the average: 320 pixels over 52
    // letters is 6.15, so 6 passes and 7 does not.
    QVERIFY(std::abs(units.BaseX() - average) <= 0.5);
    QCOMPARE(units.BaseY(), metrics.height());
    QCOMPARE(units.X(4), units.BaseX());
    QCOMPARE(units.Y(8), units.BaseY());
    // 191 by 75 is the dialog's own size in units. With a base of 6, 191 units are 286.5 pixels
    // and must give 287; cutting off the fraction would give 286.
    QCOMPARE(units.X(191), qRound(191 * units.BaseX() / 4.0));
    QCOMPARE(units.Y(75), qRound(75 * units.BaseY() / 8.0));
    // Position and size are converted separately, not as edges. With a base of 6, x 11 gives 17
    // and width 157 gives 236, so the right edge is 253, though X(168) is 252.
    QCOMPARE(units.Rect(11, 43, 157, 9), QRect(units.X(11), units.Y(43), units.X(157), units.Y(9)));
  }

  void dialogFollowsItsTemplate() {
    ProgressDialog dialog;
    const DialogUnits units(TemplateFont());
    QCOMPARE(dialog.size(), units.Size(191, 75));
    QCOMPARE(dialog.Bar().geometry(), units.Rect(11, 43, 157, 9));
    // This text and the bar overlap between 45 and 52 units down, which is why ViewModes -2 and -1
    // each show just one of them.
    QCOMPARE(dialog.UpperText().geometry(), units.Rect(11, 45, 128, 9));
    QCOMPARE(dialog.LowerText().geometry(), units.Rect(10, 57, 128, 10));
    QCOMPARE(dialog.CancelButton().geometry(), units.Rect(145, 55, 40, 14));
    QCOMPARE(dialog.Clip().geometry(), units.Rect(5, 5, 169, 36));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Communicate with Vantrel"));
    QCOMPARE(dialog.CancelButton().text(), QStringLiteral("CANCEL"));
    QVERIFY(dialog.CancelButton().isDefault());
    // Every clip fits its control.
    for (int id : {kClipUpload, kClipDownload, kClipDevice}) {
      QVERIFY(FindClip(id)->frameSize.width() <= dialog.Clip().width());
      QVERIFY(FindClip(id)->frameSize.height() <= dialog.Clip().height());
    }
  }

  void createdHiddenDisabledAndEmpty() {
    ProgressDialog dialog;
    QVERIFY(dialog.isHidden());
    QVERIFY(!dialog.DialogEnabled());
    QVERIFY(!dialog.CancelButton().isEnabled());
    QCOMPARE(dialog.Clip().Clip(), int(kNoClip));
    QVERIFY(dialog.UpperText().text().isEmpty());
    QVERIFY(dialog.LowerText().text().isEmpty());
  }

  // Disabled, the dialog refuses the mouse and the keyboard but draws exactly as it does
  // enabled; Escape and the close box cancel in both states.
  void disabledKeepsItsLookRefusesInputAndEscapeCancels() {
    int cancels = 0;
    // The lambdas capture nothing, so the count reaches the cancel callback through the context
    // pointer. Declared before the dialog, the table also outlives it.
    const Q417DialogEvents events = {&cancels, [](void*, int) {}, [](void* c) { ++*static_cast<int*>(c); }};
    ProgressDialog dialog(nullptr, &events);
    dialog.Present(Request(OP_DEL, "\\A.TXT"), -2);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    dialog.EnableCancel();  // never so in a call: it shows that the dialog's own state refuses
    // Taken with the button already enabled, as the later picture is, so the two can differ only
    // through the dialog's own state.
    const QImage disabled = dialog.grab().toImage();
    QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
    // CANCEL is the default button, so Return would press it if the dialog took keys.
    QTest::keyClick(&dialog, Qt::Key_Return);
    QCOMPARE(cancels, 0);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(cancels, 1);
    // close() returns false when the close event is refused: the close box asks for a cancel and
    // leaves the window open.
    QVERIFY(!dialog.close());
    QCOMPARE(cancels, 2);

    dialog.EnableDialog();
    QCOMPARE(dialog.grab().toImage(), disabled);
    QTest::mouseClick(&dialog.CancelButton(), Qt::LeftButton);
    QCOMPARE(cancels, 3);
    QTest::keyClick(&dialog, Qt::Key_Escape);
    QCOMPARE(cancels, 4);
    dialog.EndDialog();
  }

  void presentSetsUpByViewMode_data() {
    QTest::addColumn<int>("viewMode");
    QTest::addColumn<bool>("barShown");
    QTest::addColumn<bool>("upperShown");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<int>("clip");
    QTest::newRow("texts") << -2 << false << true << "\\A.TXT" << int(kClipDevice);
    // The trailing blanks belong to the text and are compared too.
    QTest::newRow("bar") << -1 << true << false << "Now deleting the file.   " << int(kClipDevice);
    QTest::newRow("minimised") << 0 << true << true << "" << int(kNoClip);
    QTest::newRow("time limit") << 2 << true << true << "" << int(kNoClip);
    // Just the exact values -2 and -1 select a special layout; anything lower is set up like 0.
    QTest::newRow("below -2") << -3 << true << true << "" << int(kNoClip);
  }

  void presentSetsUpByViewMode() {
    QFETCH(int, viewMode);
    QFETCH(bool, barShown);
    QFETCH(bool, upperShown);
    QFETCH(QString, lower);
    QFETCH(int, clip);
    ProgressDialog dialog;
    dialog.Present(Request(OP_DEL, "\\A.TXT"), viewMode);
    // isHidden() gives each widget's own setting. isVisible() would be false for all of them, as
    // the dialog itself is not shown here.
    QCOMPARE(!dialog.Bar().isHidden(), barShown);
    QCOMPARE(!dialog.UpperText().isHidden(), upperShown);
    QCOMPARE(dialog.LowerText().text(), lower);
    QCOMPARE(dialog.Clip().Clip(), clip);
    QCOMPARE(dialog.Clip().Playing(), clip != kNoClip);
    QCOMPARE(dialog.Clip().StartFrame(), 0);
    QCOMPARE(dialog.Bar().value(), 0);
  }

  // Three listings in a fresh process start their clip at 0, 15, 0; one in a minimised
  // dialog in between counts for nothing.
  void listingsStartAtAlternateFrames() {
    QList<int> frames;
    // If the minimised dialog took a turn, the recorded frames would be 0, 0, 15.
    for (int viewMode : {-2, 0, -2, -2}) {
      ProgressDialog dialog;
      dialog.Present(Request(OP_DIR, "\\*.*", 1), viewMode);
      if (viewMode < 0) {
        QCOMPARE(dialog.Clip().Clip(), int(kClipDevice));
        QVERIFY(dialog.Clip().Playing());
        frames << dialog.Clip().StartFrame();
      }
    }
    // The extra parentheses keep the macro from splitting the list at its commas.
    QCOMPARE(frames, (QList<int>{0, 15, 0}));
  }

  // The reader thread hands each step over without waiting: the bar moves only when the
  // dialog's thread runs its events.
  void barMovesFromTheReaderThread() {
    ProgressDialog dialog;
    dialog.Present(Request(OP_UPLOAD, test::UploadName("\\A.TXT")), -1);
    int steps = 0;
    QList<int> shown;
    for (int block = 1; block <= 4; ++block) {
      const int before = dialog.Bar().value();
      // The previous result goes back in, as each step is worked out from the last one.
      steps = StepProgress(block, 512, steps);
      std::thread reader([&] { dialog.PostProgress(steps); });
      reader.join();
      // The thread has been joined, so the step is already posted; a bar set directly from that
      // thread would have moved by now.
      QCOMPARE(dialog.Bar().value(), before);
      QCoreApplication::processEvents();
      shown << dialog.Bar().value();
    }
    // The increments are 8, 8, 9 and 8, so a fixed amount added per block would not match.
    QCOMPARE(shown, (QList<int>{8, 16, 25, 33}));
    QCOMPARE(dialog.Bar().maximum(), kProgressSteps);
  }

  void barStaysWithoutItsViewMode_data() {
    QTest::addColumn<int>("viewMode");
    QTest::newRow("texts") << -2;
    QTest::newRow("minimised") << 0;
  }

  void barStaysWithoutItsViewMode() {
    QFETCH(int, viewMode);
    ProgressDialog dialog;
    dialog.Present(Request(OP_UPLOAD, test::UploadName("\\A.TXT")), viewMode);
    dialog.PostProgress(20);
    // Without this the check would pass merely because the step was still waiting in the queue.
    QCoreApplication::processEvents();
    QCOMPARE(dialog.Bar().value(), 0);
  }

  void cancelTexts_data() {
    QTest::addColumn<int>("viewMode");
    QTest::newRow("texts") << -2;
    QTest::newRow("bar") << -1;
  }

  void cancelTexts() {
    QFETCH(int, viewMode);
    ProgressDialog dialog;
    dialog.Present(Request(OP_DEL, "\\A.TXT"), viewMode);
    dialog.ShowCancelText();
    QCOMPARE(dialog.UpperText().text(), QStringLiteral("  "));
    QCOMPARE(dialog.LowerText().text(), QString(" ただ今，中断処理中です．"));
    // The cancel text leaves visibility as Present set it: with ViewMode -1 the upper line stays
    // hidden behind the bar.
    QCOMPARE(dialog.UpperText().isHidden(), viewMode == -1);
    QVERIFY(dialog.Clip().Playing());
  }

  void clipIsClosedWithTheDialog() {
    auto dialog = std::make_unique<ProgressDialog>();
    dialog->Present(Request(OP_DOWNLOAD, "\\A.TXT"), -1);
    QCOMPARE(dialog->Clip().Clip(), int(kClipDownload));
    // Attached after Present, so opening the clip is not counted. The spy keeps what it recorded
    // after the widget is gone.
    QSignalSpy changes(&dialog->Clip(), &AnimationClip::clipChanged);
    dialog.reset();
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.front().front().toInt(), int(kNoClip));
  }

  // The loop runs from the start frame to the last frame and again from the start frame.
  void clipLoopsFromItsStartFrame_data() {
    QTest::addColumn<int>("clip");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("frames");
    // From 15, twenty advances reach frame 35, the last of 36, and the next one returns to 15
    // rather than 0.
    QTest::newRow("device from 15") << int(kClipDevice) << 15 << 36;
    QTest::newRow("device from 0") << int(kClipDevice) << 0 << 36;
    QTest::newRow("upload") << int(kClipUpload) << 0 << 26;
    QTest::newRow("download") << int(kClipDownload) << 0 << 26;
  }

  void clipLoopsFromItsStartFrame() {
    QFETCH(int, clip);
    QFETCH(int, from);
    QFETCH(int, frames);
    AnimationClip widget;
    widget.Open(clip);
    QVERIFY(!widget.Playing());
    widget.Play(from);
    QVERIFY(widget.Playing());
    // The dialog probe reads these properties by name, so renaming one breaks it without a compile
    // error.
    QCOMPARE(widget.property("clip").toInt(), clip);
    QCOMPARE(widget.property("startFrame").toInt(), from);
    // No event loop runs here, so the frame moves by these calls alone.
    for (int i = from; i < frames - 1; ++i) widget.Advance();
    QCOMPARE(widget.Frame(), frames - 1);
    widget.Advance();
    QCOMPARE(widget.Frame(), from);
    widget.Close();
    QVERIFY(!widget.Playing());
    QCOMPARE(widget.Clip(), int(kNoClip));
  }

  // Frames differ as the files move, and only the pictures are drawn: the frame's own
  // background and everything outside it stay transparent.
  void framesMoveOnATransparentBackground_data() {
    QTest::addColumn<int>("clip");
    QTest::newRow("upload") << int(kClipUpload);
    QTest::newRow("download") << int(kClipDownload);
    QTest::newRow("device") << int(kClipDevice);
  }

  void framesMoveOnATransparentBackground() {
    QFETCH(int, clip);
    const ClipInfo& info = *FindClip(clip);
    auto render = [&](int frame) {
      // A margin of 10 pixels on each side catches anything painted beyond the frame.
      QImage image(info.frameSize + QSize(20, 20), QImage::Format_ARGB32);
      // A new QImage holds undefined pixels, so it must be cleared before alpha can be judged.
      image.fill(Qt::transparent);
      QPainter painter(&image);
      painter.translate(10, 10);
      PaintClipFrame(painter, info, frame);
      return image;
    };
    const QImage first = render(0);
    QVERIFY(first != render(info.frames / 2));
    QVERIFY(first != render(info.frames - 1));
    QCOMPARE(first.pixelColor(0, 0).alpha(), 0);
    // (0, 0) lies in the margin, while (10, 10) is the frame's own top left corner.
    QCOMPARE(first.pixelColor(10, 10).alpha(), 0);
    int outside = 0;
    int inside = 0;
    const QRect frameRect(QPoint(10, 10), info.frameSize);
    for (int y = 0; y < first.height(); ++y)
      for (int x = 0; x < first.width(); ++x)
        if (first.pixelColor(x, y).alpha() != 0) ++(frameRect.contains(x, y) ? inside : outside);
    QCOMPARE(outside, 0);
    // Guards against a blank frame, which would pass the check on the margin.
    QVERIFY(inside > 0);
  }
};

// Creates the QApplication that widgets need. The moc include below is required because a Q_OBJECT
// class is defined in a source file.
QTEST_MAIN(DialogWidgetsTest)
#include "dialog_widgets_test.moc"
