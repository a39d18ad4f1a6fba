// The Remote command dialog over a table of recording exports: its grid, the ViewMode
// popup, and that each button reaches its executor and its export.
#include <QContextMenuEvent>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <vector>

#include "console/command_set.h"
#include "console/link_settings.h"
#include "console/message_box.h"
#include "console/remote_command_dialog.h"
#include "console/user_prompts.h"

using namespace morvane;

namespace {

// Runs the dialog over a copy of the command table whose exports are replaced by lambdas that note
// the call and report success. Each call lands in one global list as its kind and view mode, and
// the tests read that list after pressing a button or using the popup. The command set is built
// once and shared by the tests, while a dialog is opened before and destroyed after each one. A
// view mode chosen in a popup therefore outlives its dialog, and a test that changes one has to
// put it back. Prompts and message boxes get fixed answers, so no test waits for a user.
struct Call {
  int kind = 0;
  int32_t viewMode = 0;
};
std::vector<Call> g_calls;

// Success is reported both through result and as the return value, so a caller sees it whichever
// one it reads. The pointer must not be null.
int32_t Note(int kind, int32_t viewMode, int32_t* result) {
  g_calls.push_back({kind, viewMode});
  *result = 0;
  return 0;
}

CommandRow RecordingRow(const CommandRow& real) {
  CommandRow row{
      .label = real.label, .kind = real.kind, .defaultViewMode = real.defaultViewMode, .enabled = real.enabled};
  row.noArg = [](q417_window, int32_t, int32_t v, int32_t, int32_t* r) { return Note(1, v, r); };
  row.oneBuf = [](q417_window, int32_t, int32_t v, int32_t, char*, int32_t* r) { return Note(2, v, r); };
  row.twoBuf = [](q417_window, int32_t, int32_t v, int32_t, char*, char*, int32_t* r) { return Note(3, v, r); };
  row.sysFile = [](q417_window, int32_t, int32_t v, int32_t, char*, int32_t* r) { return Note(4, v, r); };
  row.power = [](q417_window, int32_t, int32_t v, int32_t, int32_t*, int32_t* r) { return Note(5, v, r); };
  row.stdForm = [](q417_window, int32_t, int32_t v, int32_t, int32_t, int32_t* r) { return Note(6, v, r); };
  row.geoFormat = [](q417_window, int32_t, int32_t v, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                     int32_t* r) { return Note(7, v, r); };
  row.dir = [](q417_window, int32_t, int32_t v, int32_t, char*, char*, int32_t, int32_t*, int32_t* r) {
    return Note(8, v, r);
  };
  row.chkdsk = [](q417_window, int32_t, int32_t v, int32_t, int32_t, int32_t*, char*, int32_t*, int32_t* r) {
    return Note(9, v, r);
  };
  // Only the row's own kind is bound: the set builds the command from that entry.
  CommandRow only{.label = row.label, .kind = row.kind, .defaultViewMode = row.defaultViewMode, .enabled = row.enabled};
  switch (row.kind) {
    case kKindNoArg:
      only.noArg = row.noArg;
      break;
    case kKindOneBuf:
      only.oneBuf = row.oneBuf;
      break;
    case kKindTwoBuf:
      only.twoBuf = row.twoBuf;
      break;
    case kKindSysFile:
      only.sysFile = row.sysFile;
      break;
    case kKindPower:
      only.power = row.power;
      break;
    case kKindStdForm:
      only.stdForm = row.stdForm;
      break;
    case kKindGeoFormat:
      only.geoFormat = row.geoFormat;
      break;
    case kKindDir:
      only.dir = row.dir;
      break;
    case kKindChkdsk:
      only.chkdsk = row.chkdsk;
      break;
    default:
      break;
  }
  return only;
}

// Rows keep the order of g_commandTable, so a row's index is its slot number and the tests can use
// one index for both tables and the buttons.
std::vector<CommandRow> RecordingTable() {
  std::vector<CommandRow> rows;
  for (const CommandRow& row : g_commandTable) rows.push_back(RecordingRow(row));
  return rows;
}

}  // namespace

class RemoteCommandTest : public QObject {
  Q_OBJECT

  std::vector<CommandRow> m_table = RecordingTable();
  // Declared before the set and the dialog, which are given its address. Members are destroyed in
  // reverse order, so both are gone before this widget is.
  QWidget m_main;
  std::unique_ptr<CTovCmdSet> m_set;
  std::unique_ptr<CTovCommand> m_dialog;

  // The new dialog is constructed before the assignment frees an old one, so a caller that must
  // not have two at once resets m_dialog first.
  void Open() {
    m_dialog = std::make_unique<CTovCommand>();
    m_dialog->m_commands = m_set.get();
    m_dialog->m_mainWindow = &m_main;
    m_dialog->show();
  }
  // geometry() is relative to the parent, so this mapping holds only for controls that are direct
  // children of the dialog.
  QPoint CentreOf(int id) const {
    QWidget* control = m_dialog->Control(id);
    return m_dialog->mapToGlobal(control->geometry().center());
  }
  // A right press at point, delivered through the dialog's window as the window system
  // delivers it (to the control under the point, greyed or not); step runs on the open menu
  // (null when none opened). Exactly one popup may open.
  void Popup(QPoint point, const std::function<void(QMenu*)>& step) {
    int opened = 0;
    QMenu* seen = nullptr;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
      QMenu* menu = m_dialog->ViewModeMenu();
      // A menu still open at a later tick is skipped: step runs once per menu, and opened counts
      // menus, not ticks.
      if (!menu || menu == seen) return;
      seen = menu;
      ++opened;
      step(menu);
      menu->close();
    });
    // Started before the press because a menu can run its own event loop inside the mouse event. A
    // tick in that loop then closes it and lets the press return.
    closer.start(10);
    QWindow* window = m_dialog->windowHandle();
    const QPoint local = window->mapFromGlobal(point);
    // Both halves of the click are sent, since platforms differ in which one raises a context
    // menu.
    QTest::mousePress(window, Qt::RightButton, {}, local);
    QTest::mouseRelease(window, Qt::RightButton, {}, local);
    // Leaves room for several 10 ms ticks, so a menu that opens without blocking is still noticed
    // before the timer stops.
    QTest::qWait(50);
    closer.stop();
    QVERIFY(opened <= 1);
    if (opened == 0) step(nullptr);
  }

 private slots:
  void initTestCase() {
    m_set = std::make_unique<CTovCmdSet>(&m_main, m_table);
    MessageBoxes::SetResponder([](const MessageBoxRequest& r) {
      return r.buttons == MessageBoxRequest::Buttons::kYesNo ? MessageBoxAnswer::kYes : MessageBoxAnswer::kOk;
    });
    TheUserPrompts().names = [](const NameQuestion& question) {
      return NameAnswer{true, {QStringLiteral("991231235958"), question.texts.text2}};
    };
    TheUserPrompts().listing = [](const ListingView&) {};
    TheUserPrompts().format = [](const FormatQuestion& question) { return FormatAnswer{true, question.choices}; };
    // The system-file write needs 512 bytes; the read writes somewhere harmless.
    static QTemporaryDir dir;
    QFile file(dir.filePath("p.sys"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(512, 'x'));
    file.close();
    TheUserPrompts().file = [](const FileQuestion&) { return dir.filePath("p.sys"); };
  }
  void cleanupTestCase() {
    MessageBoxes::SetResponder({});
    TheUserPrompts() = UserPrompts{};
  }
  void init() {
    Open();
    g_calls.clear();
  }
  void cleanup() { m_dialog.reset(); }

  void gridShowsTheFilledSlots() {
    const QStringList labels = {"Connect",     "Disconn.",  "Reset",     "Delete File", "Make Dir.", "Remeve Dir.",
                                "Change Dir.", "Get Time",  "Set Time",  "Version",     "Copy File", "Rename",
                                "download",    "upload",    "---------", "---------",   "Get Power", "Std format",
                                "format...",   "DIR info.", "Chkdisk"};
    for (int n = 0; n < CTovCommand::kButtonCount; ++n) {
      QPushButton* button = m_dialog->Control(CTovCommand::kFirstButtonId + n);
      QCOMPARE(button->isVisible(), n < labels.size());
      if (n >= labels.size()) continue;
      QCOMPARE(button->text(), labels[n]);
      QCOMPARE(button->isEnabled(), n != kSlotGetSysFile && n != kSlotSetSysFile);
    }
    QVERIFY(!m_dialog->Control(CTovCommand::kOkId)->isVisible());
    // CANCEL is the template's default; the focused button takes the default's frame, as Enter
    // presses it.
    QPushButton* cancel = m_dialog->Control(CTovCommand::kCancelId);
    QPushButton* connect = m_dialog->Control(CTovCommand::kFirstButtonId + kSlotConnect);
    QCOMPARE(m_dialog->focusWidget(), connect);
    QVERIFY(connect->isDefault() && !cancel->isDefault());
  }

  // Each executor reaches its export; the link commands probe with Version afterwards.
  void everyButtonRunsItsExecutor_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<std::vector<int>>("kinds");
    for (int slot = 0; slot < kCommandRows; ++slot) {
      std::vector<int> kinds{g_commandTable[slot].kind};
      // The first three slots expect two calls, their own kind and then the one-buffer kind of
      // Version, in that order.
      if (slot <= kSlotReset) kinds.push_back(kKindOneBuf);
      QTest::newRow(g_commandTable[slot].label) << slot << kinds;
    }
  }
  void everyButtonRunsItsExecutor() {
    QFETCH(int, slot);
    QFETCH(std::vector<int>, kinds);
    // The handler is called directly because a click on a disabled button does nothing, and the
    // greyed slots are run here too.
    m_dialog->OnCommandButton(CTovCommand::kFirstButtonId + slot);
    std::vector<int> called;
    for (const Call& call : g_calls) called.push_back(call.kind);
    QCOMPARE(called, kinds);
  }

  void popupMarksTheCurrentMode_data() {
    QTest::addColumn<int>("slot");
    QTest::addColumn<QString>("checked");
    QTest::newRow("Connect") << int(kSlotConnect) << "timeout 3sec";
    QTest::newRow("download") << int(kSlotDownload) << "Dialog with bar -1";
    QTest::newRow("upload") << int(kSlotUpload) << "Dialog with bar -1";
    QTest::newRow("Delete File") << int(kSlotDeleteFile) << "Dialog -2";
    QTest::newRow("disabled") << int(kSlotSetSysFile) << "timeout 2sec";
  }
  void popupMarksTheCurrentMode() {
    QFETCH(int, slot);
    QFETCH(QString, checked);
    QString marked;
    int items = 0;
    Popup(CentreOf(CTovCommand::kFirstButtonId + slot), [&](QMenu* menu) {
      QVERIFY(menu);
      for (QAction* action : menu->actions()) {
        ++items;
        // Appended, not assigned: two checked entries would give a joined text and fail the
        // comparison.
        if (action->isChecked()) marked += action->text();
      }
    });
    QCOMPARE(items, 12);
    QCOMPARE(marked, checked);
  }

  // The keyboard's menu key sends its event to the focused button: its popup opens.
  void menuKeyOpensThePopupOfTheFocusedButton() {
    QPushButton* button = m_dialog->Control(CTovCommand::kFirstButtonId + kSlotDeleteFile);
    button->setFocus();
    QString marked;
    QTimer closer;
    connect(&closer, &QTimer::timeout, [&] {
      QMenu* menu = m_dialog->ViewModeMenu();
      if (!menu) return;
      for (QAction* action : menu->actions()) {
        if (action->isChecked()) marked = action->text();
      }
      menu->close();
    });
    closer.start(10);
    const QPoint centre = button->rect().center();
    QContextMenuEvent key(QContextMenuEvent::Keyboard, centre, button->mapToGlobal(centre));
    // The mark is compared with no wait afterwards, so the popup has to open and close inside this
    // call.
    QApplication::sendEvent(button, &key);
    QCOMPARE(marked, QStringLiteral("Dialog -2"));
  }

  void noPopupOffTheButtons() {
    const QPoint points[] = {m_dialog->mapToGlobal(QPoint(1, 1)), CentreOf(CTovCommand::kCancelId)};
    for (const QPoint& point : points) {
      bool opened = false;
      // Popup passes null when nothing opened, which leaves opened false.
      Popup(point, [&](QMenu* menu) { opened = menu != nullptr; });
      QVERIFY(!opened);
    }
  }

  void hideZeroIsPassedAndSurvivesReopening() {
    Popup(CentreOf(CTovCommand::kFirstButtonId + kSlotGetPower), [](QMenu* menu) {
      QVERIFY(menu);
      for (QAction* action : menu->actions()) {
        if (action->text() != QStringLiteral("hide 0")) continue;
        // Return triggers the menu's active entry, so the entry is made active first.
        menu->setActiveAction(action);
        QTest::keyClick(menu, Qt::Key_Return);
      }
    });
    // With the dialog destroyed, the chosen mode can only have survived in the command set.
    m_dialog.reset();
    Open();
    g_calls.clear();
    m_dialog->OnCommandButton(CTovCommand::kFirstButtonId + kSlotGetPower);
    QCOMPARE(g_calls.size(), size_t(1));
    QCOMPARE(g_calls[0].viewMode, 0);
    // The set is shared, so the default goes back for the tests that follow.
    m_set->m_slots[kSlotGetPower]->m_viewMode = g_commandTable[kSlotGetPower].defaultViewMode;
  }

  void openDialogOwnsTheProgressWindow() {
    // Converted to QWidget* before void*, because untyped pointers compare equal only if both were
    // made from the same base class pointer.
    QCOMPARE(TheLinkSettings().ownerWindow, static_cast<void*>(static_cast<QWidget*>(m_dialog.get())));
  }
};

QTEST_MAIN(RemoteCommandTest)
#include "remote_command_test.moc"
