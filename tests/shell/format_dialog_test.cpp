// The format options dialog: it opens on the remembered level, flash size and geometry,
// offers the geometries of the selected size in a popup, cuts itself down to the level
// choice for the standard format, and hands back only what OK confirmed.
#include <QAbstractButton>
#include <QAction>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>
#include <functional>

#include "console/format_geometry.h"
#include "console/format_geometry_table.h"
#include "platform/dialog_template.h"
#include "shell/format_dialog.h"
#include "shell/modal_driver.h"

using namespace morvane;

namespace {

// Runs the format dialog modally and works it with simulated clicks, checking what it shows and
// what its caller gets back. Run plays the caller: it loads the remembered choices, lets a step
// act on the open dialog from inside exec, and copies the choices out after OK. Where a click
// opens the geometry popup, a MenuDriver must already be waiting, because the click does not
// return until the popup has closed. The table test skips the modal run and asks an unshown dialog
// for its geometry.
constexpr int32_t kStdFormat = 6;
constexpr int32_t kGeometryFormat = 7;

// What the caller keeps between runs; a new console starts on level 2, 512KB, no choice.
struct Remembered {
  // 1 is "Fastest format", 2 "Normal format" and 3 "Complete format".
  int32_t level = 2;
  // 0 is 512KB, 1 is 2MB and 2 is 4MB.
  int32_t flashKind = 0;
  // The row in the geometry list of the selected size, counted from 0. With -1 the dialog falls
  // back to that size's default row.
  int32_t choice = -1;
};

// Matches the whole text, dots included, among push buttons and radio buttons alike, so it finds
// levels, sizes, OK and CANCEL. Returns null when nothing matches.
QAbstractButton* Button(QDialog& dialog, const QString& text) {
  for (auto* button : dialog.findChildren<QAbstractButton*>()) {
    if (button->text() == text) return button;
  }
  return nullptr;
}

QString CheckedLevel(QDialog& dialog) {
  for (auto* radio : dialog.findChildren<QRadioButton*>()) {
    if (radio->isChecked()) return radio->text();
  }
  return {};
}

// The sizes are checkable push buttons, which keeps OK and CANCEL out of the search. Empty when no
// size is checked.
QString CheckedSize(QDialog& dialog) {
  for (auto* button : dialog.findChildren<QPushButton*>()) {
    if (button->isCheckable() && button->isChecked()) return button->text();
  }
  return {};
}

QString GeometryText(QDialog& dialog) {
  auto* edit = dialog.findChild<QLineEdit*>();
  return edit ? edit->text() : QString();
}

// Waits for the next popup menu, records its items and the checked one, then picks the
// item at pick (or closes it when pick is -1).
class MenuDriver {
 public:
  // The popup runs its own event loop inside the click that opens it, so code after the click
  // would come too late to act on it. The timer keeps firing in that inner loop and finds the menu
  // from there. The callback holds this, and the timer is a member, so both end together.
  explicit MenuDriver(int pick) : m_pick(pick) {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      if (!menu || !menu->isVisible()) return;
      // One driver serves one popup: stopping here keeps a later menu from being recorded over the
      // first.
      m_timer.stop();
      m_ran = true;
      const QList<QAction*> actions = menu->actions();
      for (int i = 0; i < actions.size(); ++i) {
        m_items << actions[i]->text();
        if (actions[i]->isChecked()) m_checked = i;
      }
      // Items and check mark are recorded before this, as the pick may change them. A pick outside
      // the list triggers nothing. Triggering an action does not close the menu by itself, so
      // close() follows in either case to end its loop.
      if (m_pick >= 0 && m_pick < actions.size()) actions[m_pick]->trigger();
      menu->close();
    });
    m_timer.start();
  }

  bool Ran() const { return m_ran; }
  QStringList Items() const { return m_items; }
  int Checked() const { return m_checked; }

 private:
  int m_pick = -1;
  QTimer m_timer;
  bool m_ran = false;
  QStringList m_items;
  // Stays -1 when no item is checked, which differs from a check on the first item.
  int m_checked = -1;
};

// The caller's side of a run: choices in, modal run, choices (and geometry) back after OK.
int Run(Remembered& remembered, int32_t kind, const std::function<void(CTovFormat&)>& step,
        FormatGeometry* geometry = nullptr) {
  CTovFormat dialog;
  dialog.m_caption = kind == kStdFormat ? QStringLiteral("Std format") : QStringLiteral("format...");
  dialog.m_commandKind = kind;
  dialog.SetChoices(remembered.level, remembered.flashKind, remembered.choice);
  // Must exist before exec, which blocks until the dialog closes; the step runs in between. A step
  // that presses neither OK nor CANCEL leaves the dialog to be cancelled by the driver.
  ModalDriver<CTovFormat> driver(step);
  const int answer = dialog.exec();
  // After a cancel neither the remembered choices nor the geometry is touched, which is what
  // cancelChangesNothing checks.
  if (answer == QDialog::Accepted) {
    dialog.GetChoices(remembered.level, remembered.flashKind, remembered.choice);
    if (geometry && kind == kGeometryFormat) dialog.ComputeGeometry(*geometry);
  }
  return answer;
}

void Accept(CTovFormat& dialog) { QTest::mouseClick(Button(dialog, QStringLiteral("OK")), Qt::LeftButton); }

void Click(CTovFormat& dialog, const QString& text) {
  QAbstractButton* button = Button(dialog, text);
  QVERIFY(button);
  QTest::mouseClick(button, Qt::LeftButton);
}

}  // namespace

Q_DECLARE_METATYPE(FormatGeometry)

class FormatDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void firstFormatOpensOnTheDefaults();
  void tableFallsBackToTheDefaultRow_data();
  void tableFallsBackToTheDefaultRow();
  void sizeButtonOffersItsGeometries_data();
  void sizeButtonOffersItsGeometries();
  void pickedGeometryIsShownAndReturned_data();
  void pickedGeometryIsShownAndReturned();
  void rightClickOnlyOnSizeButtons_data();
  void rightClickOnlyOnSizeButtons();
  void stdFormatShowsOnlyTheLevels();
  void choicesComeBackOnTheNextOpen();
  void levelSurvivesASizeChange();
  void cancelChangesNothing();
};

void FormatDialogTest::firstFormatOpensOnTheDefaults() {
  Remembered remembered;
  FormatGeometry geometry;
  bool ran = false;
  const int answer = Run(
      remembered, kGeometryFormat,
      [&](CTovFormat& dialog) {
        ran = true;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("format..."));
        QCOMPARE(CheckedLevel(dialog), QStringLiteral("Normal format"));
        QCOMPARE(CheckedSize(dialog), QStringLiteral("512KB..."));
        QCOMPARE(GeometryText(dialog), QStringLiteral("B 256 S 16 C 120 H 1"));
        Accept(dialog);
      },
      &geometry);
  // The comparisons sit in a callback; had it never run, none of them could have failed. This flag
  // shows that it did.
  QVERIFY(ran);
  QCOMPARE(answer, int(QDialog::Accepted));
  QCOMPARE(remembered.level, 2);
  QCOMPARE(remembered.flashKind, 0);
  // The -1 has become row 1, the default for 512KB. Run calls GetChoices before ComputeGeometry,
  // so the dialog had settled on the row while it was open.
  QCOMPARE(remembered.choice, 1);
  QCOMPARE(geometry.block, 256);
  QCOMPARE(geometry.sector, 16);
  QCOMPARE(geometry.cluster, 120);
  QCOMPARE(geometry.header, 1);
}

// The default row depends on the size: 1 for 512KB and 2MB, 0 for 4MB. 512KB has rows 0 to 3, so 4
// and -1 both end on row 1, while 3 is kept. Within a size B times S is constant, for instance 128
// * 32 = 1024 * 4 = 4096, which helps when checking a text.
void FormatDialogTest::tableFallsBackToTheDefaultRow_data() {
  QTest::addColumn<int>("flashKind");
  QTest::addColumn<int>("choice");
  QTest::addColumn<int>("used");
  QTest::addColumn<QString>("text");
  QTest::newRow("512KB first") << 0 << 0 << 0 << "B 128 S 32 C 120 H 1";
  QTest::newRow("512KB last") << 0 << 3 << 3 << "B 1024 S 4 C 120 H 1";
  QTest::newRow("512KB none") << 0 << -1 << 1 << "B 256 S 16 C 120 H 1";
  QTest::newRow("512KB past end") << 0 << 4 << 1 << "B 256 S 16 C 120 H 1";
  QTest::newRow("2MB first") << 1 << 0 << 0 << "B 256 S 16 C 240 H 2";
  QTest::newRow("2MB last") << 1 << 2 << 2 << "B 1024 S 4 C 240 H 2";
  QTest::newRow("2MB past end") << 1 << 3 << 1 << "B 512 S 8 C 240 H 2";
  QTest::newRow("4MB second") << 2 << 1 << 1 << "B 1024 S 8 C 240 H 2";
  QTest::newRow("4MB past end") << 2 << 2 << 0 << "B 512 S 16 C 240 H 2";
  QTest::newRow("4MB none") << 2 << -1 << 0 << "B 512 S 16 C 240 H 2";
}

void FormatDialogTest::tableFallsBackToTheDefaultRow() {
  QFETCH(int, flashKind);
  QFETCH(int, choice);
  QFETCH(int, used);
  QFETCH(QString, text);
  CTovFormat dialog;
  dialog.SetChoices(2, flashKind, choice);
  FormatGeometry g;
  // The row used is both returned and written back to m_geometryChoice, so an invalid choice does
  // not stay in the dialog.
  QCOMPARE(dialog.ComputeGeometry(g), used);
  QCOMPARE(dialog.m_geometryChoice, used);
  QCOMPARE(FormatGeometryTable::Text(g), text);
}

// "from" is the size the dialog opens on. It differs from the size under test, so that the first
// click is a change of selection and not yet a request for the popup.
void FormatDialogTest::sizeButtonOffersItsGeometries_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<QString>("size");
  QTest::addColumn<QString>("shown");
  QTest::addColumn<QStringList>("items");
  QTest::addColumn<int>("checked");
  QTest::newRow("512KB") << 2 << "512KB..."
                         << "B 256 S 16 C 120 H 1"
                         << QStringList{"B 128 S 32 C 120 H 1", "B 256 S 16 C 120 H 1", "B 512 S 8 C 120 H 1",
                                        "B 1024 S 4 C 120 H 1"}
                         << 1;
  QTest::newRow("2MB") << 0 << "2MB..."
                       << "B 512 S 8 C 240 H 2"
                       << QStringList{"B 256 S 16 C 240 H 2", "B 512 S 8 C 240 H 2", "B 1024 S 4 C 240 H 2"} << 1;
  QTest::newRow("4MB") << 0 << "4MB..."
                       << "B 512 S 16 C 240 H 2" << QStringList{"B 512 S 16 C 240 H 2", "B 1024 S 8 C 240 H 2"} << 0;
}

// The first click on a size selects it with its default geometry; a second click on the
// selected size opens its geometries with the current one checked.
void FormatDialogTest::sizeButtonOffersItsGeometries() {
  QFETCH(int, from);
  QFETCH(QString, size);
  QFETCH(QString, shown);
  QFETCH(QStringList, items);
  QFETCH(int, checked);
  Remembered remembered{2, from, -1};
  // With -1 the driver reads the menu and closes it without a pick, so the geometry shown must be
  // the same afterwards.
  MenuDriver menu(-1);
  Run(remembered, kGeometryFormat, [&](CTovFormat& dialog) {
    Click(dialog, size);
    QCOMPARE(CheckedSize(dialog), size);
    QCOMPARE(GeometryText(dialog), shown);
    // Checked between the two clicks: a popup on the first one would already have set the flag.
    QVERIFY(!menu.Ran());
    Click(dialog, size);
    QVERIFY(menu.Ran());
    QCOMPARE(menu.Items(), items);
    QCOMPARE(menu.Checked(), checked);
    QCOMPARE(GeometryText(dialog), shown);
  });
}

void FormatDialogTest::pickedGeometryIsShownAndReturned_data() {
  QTest::addColumn<int>("flashKind");
  QTest::addColumn<int>("pick");
  QTest::addColumn<QString>("text");
  QTest::addColumn<FormatGeometry>("geometry");
  QTest::newRow("512KB first") << 0 << 0 << "B 128 S 32 C 120 H 1" << FormatGeometry{128, 32, 120, 1};
  QTest::newRow("512KB last") << 0 << 3 << "B 1024 S 4 C 120 H 1" << FormatGeometry{1024, 4, 120, 1};
  QTest::newRow("2MB first") << 1 << 0 << "B 256 S 16 C 240 H 2" << FormatGeometry{256, 16, 240, 2};
  QTest::newRow("4MB second") << 2 << 1 << "B 1024 S 8 C 240 H 2" << FormatGeometry{1024, 8, 240, 2};
}

void FormatDialogTest::pickedGeometryIsShownAndReturned() {
  QFETCH(int, flashKind);
  QFETCH(int, pick);
  QFETCH(QString, text);
  QFETCH(FormatGeometry, geometry);
  Remembered remembered{2, flashKind, -1};
  FormatGeometry result;
  MenuDriver menu(pick);
  const int answer = Run(
      remembered, kGeometryFormat,
      [&](CTovFormat& dialog) {
        // The dialog opens with the size from flashKind selected, so a single click on it is
        // enough to bring up the popup.
        QAbstractButton* selected = Button(dialog, CheckedSize(dialog));
        QVERIFY(selected);
        QTest::mouseClick(selected, Qt::LeftButton);
        QVERIFY(menu.Ran());
        // The field shows the pick before OK is pressed; OK then hands back the same row.
        QCOMPARE(GeometryText(dialog), text);
        Accept(dialog);
      },
      &result);
  QCOMPARE(answer, int(QDialog::Accepted));
  QCOMPARE(remembered.choice, pick);
  QCOMPARE(result.block, geometry.block);
  QCOMPARE(result.sector, geometry.sector);
  QCOMPARE(result.cluster, geometry.cluster);
  QCOMPARE(result.header, geometry.header);
}

void FormatDialogTest::rightClickOnlyOnSizeButtons_data() {
  QTest::addColumn<QString>("target");
  QTest::addColumn<bool>("opens");
  QTest::newRow("selected size") << "2MB..." << true;
  QTest::newRow("other size") << "4MB..." << true;
  QTest::newRow("OK") << "OK" << false;
  QTest::newRow("level radio") << "Fastest format" << false;
}

// The popup lists the selected size's geometries whichever size button was hit.
void FormatDialogTest::rightClickOnlyOnSizeButtons() {
  QFETCH(QString, target);
  QFETCH(bool, opens);
  // Opens on 2MB with its last row, 2, which is not the default row 1. The check mark expected
  // below therefore has to come from the choice passed in.
  Remembered remembered{2, 1, 2};
  MenuDriver menu(-1);
  Run(remembered, kGeometryFormat, [&](CTovFormat& dialog) {
    QAbstractButton* button = Button(dialog, target);
    QVERIFY(button);
    const QPoint local = button->rect().center();
    // The event goes to the dialog itself and not to the button, so its position is in dialog
    // coordinates and the dialog has to work out which control lies there. The global position is
    // the same point on the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, button->mapTo(&dialog, local), button->mapToGlobal(local));
    // sendEvent returns after the event is handled, popup included, so the driver's flag can be
    // read on the next line.
    QApplication::sendEvent(&dialog, &event);
    QCOMPARE(menu.Ran(), opens);
    if (!opens) return;
    QCOMPARE(menu.Items(), (QStringList{"B 256 S 16 C 240 H 2", "B 512 S 8 C 240 H 2", "B 1024 S 4 C 240 H 2"}));
    QCOMPARE(menu.Checked(), 2);
    // The dialog's own focus: the window itself may not be active yet on a loaded machine.
    QCOMPARE(dialog.focusWidget(), static_cast<QWidget*>(button));
    // In the "other size" row the click on "4MB..." moves the focus there but leaves 2MB selected.
    QCOMPARE(CheckedSize(dialog), QStringLiteral("2MB..."));
  });
}

// The standard format's window ends at the top of the flash-size group; a later format with
// parameters in the same process gets the whole window back.
void FormatDialogTest::stdFormatShowsOnlyTheLevels() {
  // Converts dialog units to pixels for the template's font, so the expected sizes follow the font
  // and are not fixed pixel counts.
  const q417::DialogUnits units(q417::TemplateFont());
  Remembered remembered{3, 0, -1};
  QSize cut;
  Run(remembered, kStdFormat, [&](CTovFormat& dialog) {
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Std format"));
    cut = dialog.size();
    QCOMPARE(CheckedLevel(dialog), QStringLiteral("Complete format"));
    for (auto* box : dialog.findChildren<QGroupBox*>()) {
      if (box->title() == QStringLiteral("level..")) QVERIFY(box->geometry().bottom() < cut.height());
      // Pixel rows inside the window run from 0 to height - 1, so a top equal to the height puts
      // the group on the first row outside it.
      if (box->title() == QStringLiteral("Kind of FlushMemory")) QCOMPARE(box->geometry().top(), cut.height());
    }
    // CANCEL has to stay within the shortened window, or the user could not reach it.
    QVERIFY(Button(dialog, QStringLiteral("CANCEL"))->geometry().bottom() < cut.height());
    Click(dialog, QStringLiteral("Fastest format"));
    Accept(dialog);
  });
  QCOMPARE(cut, units.Size(134, 76));
  QCOMPARE(remembered.level, 1);
  QCOMPARE(remembered.choice, -1);  // no geometry for the standard format

  QSize full;
  // Nothing is pressed here, so the run ends in a cancel and the remembered level stays 1.
  Run(remembered, kGeometryFormat, [&](CTovFormat& dialog) { full = dialog.size(); });
  QCOMPARE(full, units.Size(134, 139));

  // Cut again after a full-size run: the height follows the kind of each run, not the one before.
  Run(remembered, kStdFormat, [&](CTovFormat& dialog) { QCOMPARE(dialog.size(), cut); });
}

void FormatDialogTest::choicesComeBackOnTheNextOpen() {
  Remembered remembered;
  {
    MenuDriver menu(0);
    Run(remembered, kGeometryFormat, [&](CTovFormat& dialog) {
      Click(dialog, QStringLiteral("Fastest format"));
      Click(dialog, QStringLiteral("2MB..."));
      // The first click selects 2MB with its default row 1; this second one opens the popup, where
      // the driver picks row 0.
      Click(dialog, QStringLiteral("2MB..."));
      QVERIFY(menu.Ran());
      QCOMPARE(GeometryText(dialog), QStringLiteral("B 256 S 16 C 240 H 2"));
      Accept(dialog);
    });
  }
  QCOMPARE(remembered.level, 1);
  QCOMPARE(remembered.flashKind, 1);
  QCOMPARE(remembered.choice, 0);
  bool ran = false;
  // Row 0 reads "B 256 S 16 C 240 H 2", whereas the default row would read "B 512 S 8 C 240 H 2",
  // so the text shows that the stored choice was used.
  Run(remembered, kGeometryFormat, [&](CTovFormat& dialog) {
    ran = true;
    QCOMPARE(CheckedLevel(dialog), QStringLiteral("Fastest format"));
    QCOMPARE(CheckedSize(dialog), QStringLiteral("2MB..."));
    QCOMPARE(GeometryText(dialog), QStringLiteral("B 256 S 16 C 240 H 2"));
  });
  QVERIFY(ran);
}

// A level checked before a change of size is the level OK hands back.
void FormatDialogTest::levelSurvivesASizeChange() {
  Remembered remembered;
  Run(remembered, kGeometryFormat, [&](CTovFormat& dialog) {
    Click(dialog, QStringLiteral("Complete format"));
    Click(dialog, QStringLiteral("4MB..."));
    QCOMPARE(CheckedLevel(dialog), QStringLiteral("Complete format"));
    QCOMPARE(GeometryText(dialog), QStringLiteral("B 512 S 16 C 240 H 2"));
    Accept(dialog);
  });
  QCOMPARE(remembered.level, 3);
  QCOMPARE(remembered.flashKind, 2);
  // Row 0 is the default for 4MB, taken when the size changed; the popup was never opened.
  QCOMPARE(remembered.choice, 0);
}

void FormatDialogTest::cancelChangesNothing() {
  // Each value differs from what the steps below set: level 3 against 2, size 1 against 0, and row
  // 2 against the picked row 0. A choice that leaked through the cancel would therefore show.
  Remembered remembered{3, 1, 2};
  MenuDriver menu(0);
  FormatGeometry geometry{1, 2, 3, 4};
  const int answer = Run(
      remembered, kGeometryFormat,
      [&](CTovFormat& dialog) {
        Click(dialog, QStringLiteral("Normal format"));
        // 2MB is already selected, so this one click opens the popup and picks row 0.
        Click(dialog, QStringLiteral("2MB..."));
        QVERIFY(menu.Ran());
        Click(dialog, QStringLiteral("512KB..."));
        QTest::mouseClick(Button(dialog, QStringLiteral("CANCEL")), Qt::LeftButton);
      },
      &geometry);
  QCOMPARE(answer, int(QDialog::Rejected));
  QCOMPARE(remembered.level, 3);
  QCOMPARE(remembered.flashKind, 1);
  QCOMPARE(remembered.choice, 2);
  // Still the starting value 1, which is no block size in the table, so no geometry was written.
  QCOMPARE(geometry.block, 1);
}

QTEST_MAIN(FormatDialogTest)
#include "format_dialog_test.moc"
